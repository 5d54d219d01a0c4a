#include "cpu/CpuRunner.h"

#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>

#include "cpu/Workloads.h"
#include "physics/PhysicsTest.h"
#include "workers/HandOver.h"
#include "workers/WorkerProcesses.h"
#include "simd/ExtendedInstructions.h"
#include "timing/PerformanceTimer.h"

namespace {

CpuRunnerSeams activeSeams;

// What a worker runs for each processor test. Only the encryption and SIMD
// workloads write sub-results, into the row the index names.
struct CpuWorkload {
    TEST_NUMBERS test;
    double (*run)(int duration, int processIndex);
};

const CpuWorkload CPU_WORKLOADS[] = {
    {CPU_TEST_INTEGER, [](int d, int) { return NEWIntegerMathTest(d); }},
    {CPU_TEST_FLOAT, [](int d, int) { return FloatingPointMathTest(d); }},
    {CPU_TEST_PRIME, [](int d, int) { return SieveOfAtkin(d); }},
    {CPU_TEST_SORTING, [](int d, int) { return SortStrings(d); }},
    {CPU_TEST_ENCRYPTION, [](int d, int i) { return NEWEncryptData(d, i); }},
    {CPU_TEST_COMPRESSION, [](int d, int) { return NEWCompressData(d); }},
    {CPU_TEST_SINGLE_THREAD, [](int d, int) { return SingleThread(d); }},
    {CPU_TEST_PHYSICS, [](int d, int) { return RunCPUPhysicsTest(static_cast<double>(d)); }},
    {CPU_TEST_SIMD,
     [](int d, int i) { return ExtendedInstructionsTest(static_cast<double>(d), i); }},
};

// Sub-results are summed per worker in index order, each sub-test in the
// order listed here.
const int ENCRYPTION_SUM_ORDER[NUM_ENCRYPTION_SUBTESTS] = {CPU_ENC_SHA, CPU_ENC_AES,
                                                          CPU_ENC_ECDSA};
const int SIMD_SUM_ORDER[NUM_SIMD_SUBTESTS] = {CPU_SIMD_BASIC, CPU_SIMD_SSE, CPU_SIMD_FMA,
                                               CPU_SIMD_AVX, CPU_SIMD_AVX512};

void LogWorkerCount(const char* what, int numThreads) {
    std::stringstream msg;
    msg << "Running CPU Test: " << what << " on " << numThreads << " Thread(s)";
    Logger(msg.str());
}

// The table has a row per worker and no more.
int ClampToTableRows(int numThreads) {
    if (numThreads <= MAX_TEST_WORKERS) return numThreads;
    Logger("CPU Test: " + std::to_string(numThreads) + " workers asked for, the table has " +
           std::to_string(MAX_TEST_WORKERS) + " rows; running " +
           std::to_string(MAX_TEST_WORKERS));
    return MAX_TEST_WORKERS;
}

// Inside worker i; an abandoned run ends the worker without running.
void RunWorker(int testName, int testDuration, int i) {
    if (!WaitForCommonStart(i)) return;
    double rate;
    try {
        rate = CpuTestThread(testName, testDuration, i);
    } catch (...) {
        // Unwinding would carry the worker back into the parent's code; it
        // ends instead without a result, which the parent reports.
        return;
    }
    // The rate, and the sub-rates the workload stored, must be visible
    // before the flag that announces them.
    StoreRate(mTable->dRes[i], rate);
    SetFlag(mTable->bProcessComplete[i], true);
}

bool IsReady(int i) { return ReadFlag(mTable->bProcessReady[i]); }
bool IsComplete(int i) { return ReadFlag(mTable->bProcessComplete[i]); }

// Ends a run that will not be collected. The workers are killed and reaped
// first: a straggler must never write into rows a later run has reset.
double AbandonRun(WorkerProcesses& workers, WaitResult why) {
    workers.KillAll();
    switch (why) {
        case WaitResult::ExitAll:
            std::cerr << "Error: Cannot create test process initialise test\n";
            break;
        case WaitResult::TimedOut:
            Logger("Test Timeout");
            break;
        case WaitResult::WorkerDied:
            Logger("Test Aborted: worker " + std::to_string(workers.DeadWorker()) +
                   " ended without a result");
            break;
        case WaitResult::AllDone:
            break;
    }
    return 0;
}

template <size_t K>
void SumSubResults(volatile double (&rows)[MAX_TEST_WORKERS][K], const int (&order)[K],
                   int numWorkers, double (&sums)[K]) {
    for (int i = 0; i < numWorkers; i++) {
        for (int k : order) sums[k] += ReadRate(rows[i][k]);
    }
}

void AddSubResults(int testName, Baseline& results, int numWorkers) {
    if (testName == CPU_TEST_ENCRYPTION) {
        SumSubResults(mTable->dSubResultsEncryption, ENCRYPTION_SUM_ORDER, numWorkers,
                      results.mCpuSubResultsEncryption);
    }
    if (testName == CPU_TEST_SIMD) {
        SumSubResults(mTable->dSubResultsSIMD, SIMD_SUM_ORDER, numWorkers,
                      results.mCpuSubResultsSIMD);
    }
}

}  // namespace

void SetCpuRunnerSeams(const CpuRunnerSeams& seams) { activeSeams = seams; }

void RunCpuTest(int testName, Baseline& results) {
    int numThreads = testName == CPU_TEST_SINGLE_THREAD ? 1 : results.mNumTestProcesses;
    LogWorkerCount(std::to_string(testName).c_str(), numThreads);
    results.mTestResults[testName] += CPUMultiProcCaller(testName, results, numThreads);

    // With more workers than physical cores the prime test runs again with
    // one worker per core, a rate that compares across platforms.
    if (testName == CPU_TEST_PRIME && results.mNumCores < numThreads) {
        numThreads = results.mNumCores;
        LogWorkerCount("[Primes Cross Platform]", numThreads);
        results.mCpuPrimesCrossPlatfrom += CPUMultiProcCaller(CPU_TEST_PRIME, results, numThreads);
    }

    std::stringstream msg;
    msg << "CPU Test: " << testName << " Cumulative Total = " << results.mTestResults[testName];
    Logger(msg.str());
}

double CPUMultiProcCaller(int testName, Baseline& results, int numThreads) {
    int test_duration = results.mTestDuration;
    double res = 0.0;
    numThreads = ClampToTableRows(numThreads);
    ResetHandOver(numThreads);

    WorkerProcesses workers(activeSeams.forkProcess);
    workers.Start(numThreads,
                  [testName, test_duration](int i) { RunWorker(testName, test_duration, i); });

    WaitResult ready = workers.WaitForAll(IsReady, true, 0);
    if (ready != WaitResult::AllDone) return AbandonRun(workers, ready);

    // A second for every worker to be spinning at the start line.
    SleepFully(NSEC_PER_SEC);
    SetFlag(mTable->bStart, true);
    SleepFully(test_duration * NSEC_PER_SEC);

    // Workers get ten times the duration beyond the parent's sleep.
    int64_t timeLimit = getTimeNSec() + test_duration * 10 * NSEC_PER_SEC;
    WaitResult complete = workers.WaitForAll(IsComplete, false, timeLimit);
    if (complete != WaitResult::AllDone) return AbandonRun(workers, complete);
    workers.ReapAll();

    for (int i = 0; i < numThreads; i++) res += ReadRate(mTable->dRes[i]);
    AddSubResults(testName, results, numThreads);
    return res;
}

double CpuTestThread(int test_name, int test_duration, int process_index) {
    if (activeSeams.workload != nullptr) {
        return activeSeams.workload(test_name, test_duration, process_index);
    }
    for (const CpuWorkload& workload : CPU_WORKLOADS) {
        if (workload.test == test_name) return workload.run(test_duration, process_index);
    }
    return 0;
}
