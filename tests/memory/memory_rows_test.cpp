// The memory tests' composition, read back from the debug log each workload
// writes: which pieces a test runs, with what sizes and shares of the
// duration, and how it turns them into its figure.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "memory/Database.h"
#include "memory/MemoryRunner.h"
#include "memory/MemoryWorkloads.h"
#include "results/Baseline.h"
#include "support/MemoryTestSupport.h"

namespace {

// The numbers of every log message that matches `pattern`, one row each.
std::vector<std::vector<double>> LoggedNumbers(const std::string& pattern) {
    std::vector<std::vector<double>> rows;
    std::regex line(pattern);
    for (const std::string& message : LoggedMessages()) {
        std::smatch found;
        if (!std::regex_match(message, found, line)) continue;
        std::vector<double> numbers;
        for (size_t i = 1; i < found.size(); i++) numbers.push_back(std::stod(found[i]));
        rows.push_back(numbers);
    }
    return rows;
}

const char PASS_LINE[] = "Memory read: ([0-9]+) passes over ([0-9]+) bytes in ([0-9.]+) s";

// The logged seconds have six decimals: figures recomputed from them agree
// to far better than this.
const double SAME = 1e-3;

// Ten sizes from 16 KiB to 8 MiB, read (not written), each for a tenth of
// the duration, and the figure is their plain mean.
TEST(MemoryRows, CachedReadIsTheMeanOfTenSizesEachForATenth) {
    ScratchWorkingDirectory scratch;
    double result = test_mem_read_c(1);
    std::vector<std::vector<double>> passes = LoggedNumbers(PASS_LINE);
    ASSERT_EQ(passes.size(), 10u) << LogText();
    EXPECT_EQ(LoggedNumbers("Memory write: .*").size(), 0u);
    double sum = 0;
    for (size_t k = 0; k < passes.size(); k++) {
        EXPECT_EQ(passes[k][1], 16384.0 * (1 << k)) << k;
        EXPECT_GE(passes[k][2], 0.1) << k;
        // Past the whole duration only when a single batch took that long (an
        // emulator); a size timed for all of it would have run several.
        if (passes[k][2] >= 1.0) {
            EXPECT_EQ(passes[k][0], PassesPerBatch(static_cast<int>(passes[k][1]))) << k;
        }
        sum += BandwidthMiBPerSecond(static_cast<INT64>(passes[k][0]), static_cast<int>(passes[k][1]), passes[k][2]);
    }
    EXPECT_NEAR(result, sum / 10, sum / 10 * SAME);
}

// The runner walks the 16 KiB, 64 KiB and 8 MiB windows in that order and
// reports the mean of their three figures.
TEST(MemoryRows, LatencyIsTheMeanOfTheThreeWindows) {
    ScratchWorkingDirectory scratch;
    PretendMemAvailable smallerBuffer(200 * 1048576LL);  // the 128 MiB chain is quicker to build
    Baseline record;
    record.mTestDuration = 0;
    RunMemTest(MEMORY_TEST_LATENCY, record);
    std::vector<std::vector<double>> windows =
        LoggedNumbers("Memory latency: chain of ([0-9]+) links in windows of ([0-9]+) links");
    ASSERT_EQ(windows.size(), 3u) << LogText();
    EXPECT_EQ(windows[0][1], 256);
    EXPECT_EQ(windows[1][1], 1024);
    EXPECT_EQ(windows[2][1], 131072);
    double sum = 0;
    for (const std::vector<double>& turns :
         LoggedNumbers("Memory latency: ([0-9]+) turns of ([0-9]+) links in ([0-9.]+) s")) {
        sum += LatencyNanoseconds(turns[2], static_cast<INT64>(turns[0]), static_cast<int>(turns[1]));
    }
    EXPECT_NEAR(record.mTestResults[MEMORY_TEST_LATENCY], sum / 3, sum / 3 * SAME);
}

// Totals of the threaded runs by thread count, the best in the middle.
std::vector<int> threadCountsRun;
double TotalsPeakingAtTwoThreads(int, int numThreads) {
    threadCountsRun.push_back(numThreads);
    return numThreads == 2 ? 30 : numThreads == 4 ? 10 : 20;
}

// The threaded test runs every count from all logical processors halved
// down to one, and keeps the best total, not the first or the last.
TEST(MemoryRows, ThreadedKeepsTheBestTotal) {
    threadCountsRun.clear();
    StandInFor<double(int, int)> threaded(ThreadedMemorySeam(), TotalsPeakingAtTwoThreads);
    Baseline record;
    record.mNumLogicals = 4;
    RunMemTest(MEMORY_TEST_THREADED, record);
    RunMemTest(MEMORY_TEST_THREADED, record);
    EXPECT_EQ(threadCountsRun, (std::vector<int>{4, 2, 1, 4, 2, 1}));
    EXPECT_EQ(record.mTestResults[MEMORY_TEST_THREADED], 60.0);
}

// A database worker's rate is thousands of operations per second.
TEST(MemoryRows, DatabaseRateIsThousandsOfOperationsPerSecond) {
    ScratchWorkingDirectory scratch;
    Baseline record;  // maps the shared table
    const DatabaseWorkload small = {2000, 2000};  // a slot for every row of a round
    double result = RunDatabaseWorkers(1, 1, small, nullptr);
    std::vector<std::vector<double>> runs = LoggedNumbers("Memory database: ([0-9]+) operations in ([0-9.]+) s");
    ASSERT_EQ(runs.size(), 1u) << LogText();
    double expected = runs[0][0] / runs[0][1] / 1000;
    EXPECT_NEAR(result, expected, expected * SAME);
}

}  // namespace
