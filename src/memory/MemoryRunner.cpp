/*
 * Runs the memory test with a given number and adds its result to the record. RunMemTest picks a
 * row of a constant table, whose function takes the duration and any processor counts from the
 * record and calls the workload. The latency and threaded tests each combine several runs into one
 * figure, while the others pass on a single result.
 */
#include "memory/MemoryRunner.h"

#include <unistd.h>

#include <iterator>

#include "memory/Database.h"
#include "memory/MemoryWorkloads.h"
#include "results/TestCatalog.h"
#include "sysinfo/Affinity.h"

namespace {

const int MAX_DATABASE_PROCESSES = 32;

double RunDatabase(const Baseline& b, const RunContext& context) {
    return TestDatabaseOperations(b.mTestDuration,
                                  DatabaseProcessCount(b.mNumLogicals, b.mNumCores, b.mNumTestProcesses), context);
}
double RunReadCached(const Baseline& b, const RunContext& context) {
    return test_mem_read_c(b.mTestDuration, context.departures);
}
double RunReadUncached(const Baseline& b, const RunContext& context) {
    return test_mem_read_l(b.mTestDuration, context.departures);
}
double RunWrite(const Baseline& b, const RunContext& context) {
    return test_mem_write(b.mTestDuration, context.departures);
}
double RunAvailableRam(const Baseline& b, const RunContext&) { return test_mem_large(b.mTestDuration); }

// Each window gets the full test duration, so this test takes about three times as long as a
// single run.
double RunLatency(const Baseline& b, const RunContext& context) {
    double result16K = test_mem_latency(b.mTestDuration, 16, context.departures);
    double result64K = test_mem_latency(b.mTestDuration, 64, context.departures);
    double result8MB = test_mem_latency(b.mTestDuration, 8192, context.departures);
    return LatencyTestResult(result16K, result64K, result8MB);
}

// A set seam replaces the whole run and receives no context, so nothing is reported through it.
double ThreadedRun(int duration, int threads, const RunContext& context) {
    if (ThreadedMemorySeam()) return ThreadedMemorySeam()(duration, threads);
    return test_mem_threaded(duration, threads, context);
}

// The record's logical processors, or the processors this process may use
// when it was confined to fewer than are online (--cpus, taskset).
int ThreadedLogicals(const Baseline& b) {
    // An empty CPU set or a failed sysconf (-1) counts as not confined. With 4 of 16 online
    // processors allowed, a record of 16 gives 4, while a record of 2 stays 2.
    int usable = static_cast<int>(QueryAllowedCpus().cpus.size());
    bool confined = usable > 0 && usable < sysconf(_SC_NPROCESSORS_ONLN);
    return confined && usable < b.mNumLogicals ? usable : b.mNumLogicals;
}

// The best total over the thread counts tried.
double RunThreaded(const Baseline& b, const RunContext& context) {
    double result = 0;
    // Every count runs for the full duration: 16 processors mean five runs, with 16, 8, 4, 2 and 1
    // threads. Runs that return 0 cannot lower the best.
    for (int threads : ThreadedRunCounts(ThreadedLogicals(b))) {
        double lastResult = ThreadedRun(b.mTestDuration, threads, context);
        if (lastResult > result) result = lastResult;
    }
    return result;
}

// What runs for each memory test, keyed by the test's number.
struct MemoryWorkload {
    TEST_NUMBERS number;
    double (*run)(const Baseline& b, const RunContext& context);
};

// RunMemTest selects by position, not by the number field, so the rows must stay in test-number
// order without gaps.
constexpr MemoryWorkload MEMORY_WORKLOADS[] = {
    {MEMORY_TEST_DATABASE, RunDatabase},          {MEMORY_TEST_READ_CACHED, RunReadCached},
    {MEMORY_TEST_READ_UNCACHED, RunReadUncached}, {MEMORY_TEST_WRITE, RunWrite},
    {MEMORY_TEST_AVAILABLE_RAM, RunAvailableRam}, {MEMORY_TEST_LATENCY, RunLatency},
    {MEMORY_TEST_THREADED, RunThreaded},
};
static_assert(std::size(MEMORY_WORKLOADS) == NUM_TESTS - NUM_CPU_TESTS, "one workload per memory test");
static_assert(RowsFollowTestNumbers(MEMORY_WORKLOADS, MEMORY_TEST_DATABASE),
              "MEMORY_WORKLOADS rows follow TEST_NUMBERS");

}  // namespace

Seam<double(int, int)>& ThreadedMemorySeam() {
    static Seam<double(int, int)> seam;
    return seam;
}

int DatabaseProcessCount(int numLogicals, int numCores, int numTestProcesses) {
    // The logical count is halved rather than replaced by the core count: 16 logicals on 8 cores
    // give 8, but 12 on 8 give 6. The two limits below can only lower this, and no minimum is
    // enforced.
    int numTestThreads = numLogicals > numCores ? numLogicals / 2 : numLogicals;
    if (numTestProcesses < numTestThreads) numTestThreads = numTestProcesses;
    if (numTestThreads > MAX_DATABASE_PROCESSES) numTestThreads = MAX_DATABASE_PROCESSES;
    return numTestThreads;
}

std::vector<int> ThreadedRunCounts(int numLogicals) {
    std::vector<int> counts;
    // Integer halving gives 12, 6, 3, 1 for 12, and an empty list for zero or less.
    for (int threads = numLogicals; threads > 0; threads = threads / 2) counts.push_back(threads);
    return counts;
}

double LatencyTestResult(double result16K, double result64K, double result8MB) {
    // A run without a buffer would drag the mean down: the iteration counts
    // for nothing instead.
    if (result16K == 0 || result64K == 0 || result8MB == 0) return 0;
    return (result16K + result64K + result8MB) / 3;
}

void RunMemTest(int testName, Baseline& results) { RunMemTest(testName, results, RunContext{}); }

void RunMemTest(int testName, Baseline& results, const RunContext& context) {
    // This must precede the lookup, since another test's number would index outside the table.
    if (!IsMemoryTest(testName)) return;
    double res = MEMORY_WORKLOADS[testName - NUM_CPU_TESTS].run(results, context);
    // Results accumulate, so repeated runs add up here and averaging is left to the caller. The
    // index is the full test number, not the table position.
    results.mTestResults[testName] += res;
}
