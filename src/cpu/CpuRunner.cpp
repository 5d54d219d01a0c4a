#include "cpu/CpuRunner.h"

#include <iterator>
#include <sstream>
#include <string>

#include "cpu/Workloads.h"
#include "physics/PhysicsTest.h"
#include "results/TestCatalog.h"
#include "simd/ExtendedInstructions.h"
#include "timing/PerformanceTimer.h"
#include "workers/Coordinator.h"
#include "workers/HandOver.h"
#include "workers/WorkerProcesses.h"

namespace {

// What a worker runs for each processor test, keyed by the test's number.
// Only the encryption and extended-instructions workloads write sub-results,
// into the row the index names.
struct CpuWorkload {
    TEST_NUMBERS number;
    double (*run)(int duration, int processIndex);
};

constexpr CpuWorkload CPU_WORKLOADS[] = {
    {CPU_TEST_INTEGER, [](int d, int) { return NEWIntegerMathTest(d); }},
    {CPU_TEST_FLOAT, [](int d, int) { return FloatingPointMathTest(d); }},
    {CPU_TEST_PRIME, [](int d, int) { return SieveOfAtkin(d); }},
    {CPU_TEST_SORTING, [](int d, int) { return SortStrings(d); }},
    {CPU_TEST_ENCRYPTION, [](int d, int i) { return NEWEncryptData(d, i); }},
    {CPU_TEST_COMPRESSION, [](int d, int) { return NEWCompressData(d); }},
    {CPU_TEST_SINGLE_THREAD, [](int d, int) { return SingleThread(d); }},
    {CPU_TEST_PHYSICS, [](int d, int) { return RunCPUPhysicsTest(static_cast<double>(d)); }},
    {CPU_TEST_SIMD, [](int d, int i) { return ExtendedInstructionsTest(static_cast<double>(d), i); }},
};
static_assert(std::size(CPU_WORKLOADS) == NUM_CPU_TESTS, "one workload per processor test");
static_assert(RowsFollowTestNumbers(CPU_WORKLOADS, CPU_TEST_INTEGER), "CPU_WORKLOADS rows follow TEST_NUMBERS");

// A second for every worker to be spinning at the start line.
const int64_t START_LINE_SETTLE_NS = NSEC_PER_SEC;

void LogWorkerCount(const std::string& what, int numThreads) {
    std::stringstream msg;
    msg << "Running CPU Test: " << what << " on " << numThreads << " Thread(s)";
    Logger(msg.str());
}

// Inside worker i; an abandoned run ends the worker without running.
void RunWorker(int testName, int testDuration, int i) {
    if (WaitForCommonStart(i) != StartSignal::Started) return;
    // The rate, and the sub-rates the workload stored, are visible before
    // the flag that announces them.
    PostRate(i, CpuTestThread(testName, testDuration, i));
}

void ReportUndeliveredRun(const RunReport& report) {
    switch (report.outcome) {
    case RunOutcome::NotStarted:
        // The coordinator noted it as a departure of the run: the console
        // names it with the test's other reasons.
        break;
    case RunOutcome::TimedOut:
        Logger("Test Timeout");
        break;
    case RunOutcome::WorkerLost:
        Logger("Test Aborted");
        break;
    case RunOutcome::Completed:
        break;
    }
}

// The row of test `testName`'s sub-results that worker `i` filed, or null.
const volatile double* SubResultRow(int testName, int i) {
    return SubResultArray<const volatile double>(testName, mTable->dSubResultsEncryption[i],
                                                 mTable->dSubResultsSIMD[i]);
}

// Per worker in index order, each sub-result in the catalog's order.
void AddSubResults(int testName, Baseline& results, int numWorkers) {
    const TestDescriptor& test = TEST_CATALOG[testName];
    double* sums = SubResultsOf(results, testName);
    for (int i = 0; i < numWorkers; i++) {
        const volatile double* row = SubResultRow(testName, i);
        for (int k = 0; k < test.subResultCount; k++) {
            int slot = test.subResults[k].slot;
            sums[slot] += ReadRate(row[slot]);
        }
    }
}

}  // namespace

void RunCpuTest(int testName, Baseline& results) { RunCpuTest(testName, results, RunContext{}); }

void RunCpuTest(int testName, Baseline& results, const RunContext& context) {
    int numThreads = testName == CPU_TEST_SINGLE_THREAD ? 1 : results.mNumTestProcesses;
    LogWorkerCount(std::to_string(testName), numThreads);
    results.mTestResults[testName] += CPUMultiProcCaller(testName, results, numThreads, context);

    // With more workers than physical cores the prime test runs again with
    // one worker per core, a rate that compares across platforms.
    if (testName == CPU_TEST_PRIME && results.mNumCores < numThreads) {
        numThreads = results.mNumCores;
        LogWorkerCount("[Primes Cross Platform]", numThreads);
        results.mCpuPrimesCrossPlatfrom += CPUMultiProcCaller(CPU_TEST_PRIME, results, numThreads, context);
    }

    std::stringstream msg;
    msg << "CPU Test: " << testName << " Cumulative Total = " << results.mTestResults[testName];
    Logger(msg.str());
}

double CPUMultiProcCaller(int testName, Baseline& results, int numThreads, const RunContext& context) {
    int test_duration = results.mTestDuration;
    CoordinatedRun run(numThreads, test_duration, CompletionSignal::CompleteFlag, LostWorkerRule::VoidsTheRun);
    run.context = context;
    run.settleNs = START_LINE_SETTLE_NS;
    run.completionDeadline = true;

    WorkerProcesses workers;
    RunReport report =
        CoordinateRun(run, workers, [testName, test_duration](int i) { RunWorker(testName, test_duration, i); });
    if (report.outcome != RunOutcome::Completed) {
        ReportUndeliveredRun(report);
        return 0;
    }
    AddSubResults(testName, results, report.workers);
    return report.sum;
}

Seam<double(int, int, int)>& CpuWorkloadSeam() {
    static Seam<double(int, int, int)> seam;
    return seam;
}

double CpuTestThread(int test_name, int test_duration, int process_index) {
    if (CpuWorkloadSeam()) return CpuWorkloadSeam()(test_name, test_duration, process_index);
    if (!IsCpuTest(test_name)) return 0;
    return CPU_WORKLOADS[test_name].run(test_duration, process_index);
}
