/*
 * Checks how memory tests are sized and how their results reach the record. Process counts, thread
 * counts and the latency mean are checked as plain functions. The recording tests run with a
 * duration of zero on a record prepared beforehand, then look at which slots changed.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "memory/MemoryRunner.h"
#include "results/Baseline.h"
#include "support/MemoryTestSupport.h"

namespace {

TEST(MemRunner, DatabaseProcessCount) {
    struct Case {
        int logicals, cores, testProcesses, processes;
    };
    // Each expected count is the smallest of the cores, the test processes and 32: with 256
    // logical processors, 128 cores and 256 test processes, 32 is the limit.
    const Case cases[] = {
        {4, 4, 4, 4}, {8, 4, 8, 4},  {8, 8, 2, 2}, {64, 64, 64, 32},
        {1, 1, 1, 1}, {16, 8, 3, 3}, {6, 6, 6, 6}, {256, 128, 256, 32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DatabaseProcessCount(c.logicals, c.cores, c.testProcesses), c.processes)
            << c.logicals << " logical, " << c.cores << " cores, " << c.testProcesses << " test processes";
    }
}

TEST(MemRunner, ThreadCountsHalveDownToOne) {
    // Halving rounds down, 6 to 3 to 1, and the list ends at 1.
    EXPECT_EQ(ThreadedRunCounts(6), (std::vector<int>{6, 3, 1}));
    EXPECT_EQ(ThreadedRunCounts(8), (std::vector<int>{8, 4, 2, 1}));
    EXPECT_EQ(ThreadedRunCounts(1), (std::vector<int>{1}));
}

TEST(MemRunner, LatencyIsTheMeanOfThreeWindowsOrNothing) {
    EXPECT_DOUBLE_EQ(LatencyTestResult(2.0, 4.0, 9.0), 5.0);
    // A zero means that a window gave no result. Averaging it in would yield about 3.67, which
    // would pass for a better latency than was measured.
    EXPECT_EQ(LatencyTestResult(2.0, 0.0, 9.0), 0.0);
    EXPECT_EQ(LatencyTestResult(0.0, 4.0, 9.0), 0.0);
    EXPECT_EQ(LatencyTestResult(2.0, 4.0, 0.0), 0.0);
}

// What the run added is what its log line says it measured, a figure that
// holds under qemu too, where free memory may read as anything.
TEST(MemRunner, AddsTheRunToItsSlotOnly) {
    ScratchWorkingDirectory scratch;
    Baseline record;
    record.mTestDuration = 0;
    // The slot starts at 1000 and the test runs twice, so a runner that overwrote the slot instead
    // of adding to it would be noticed.
    record.mTestResults[MEMORY_TEST_AVAILABLE_RAM] = 1000;
    RunMemTest(MEMORY_TEST_AVAILABLE_RAM, record);
    RunMemTest(MEMORY_TEST_AVAILABLE_RAM, record);
    double logged = 0;
    for (const std::string& message : LoggedMessages()) {
        std::smatch mean;
        if (std::regex_search(message, mean, std::regex("^Memory available RAM: 1 samples, mean ([0-9.]+) MiB$"))) {
            logged += std::stod(mean[1]);
        }
    }
    EXPECT_EQ(LoggedMessages().size(), 2u);
    EXPECT_DOUBLE_EQ(record.mTestResults[MEMORY_TEST_AVAILABLE_RAM], 1000 + logged);
    for (int test = 0; test < NUM_TESTS; test++) {
        if (test != MEMORY_TEST_AVAILABLE_RAM) {
            EXPECT_EQ(record.mTestResults[test], 0.0) << test;
        }
    }
}

TEST(MemRunner, LatencyWithoutABufferAddsNothing) {
    Baseline record;
    record.mTestDuration = 0;
    record.mTestResults[MEMORY_TEST_LATENCY] = 5.0;
    PretendMemAvailable tooLittle(64 * 1048576);
    RunMemTest(MEMORY_TEST_LATENCY, record);
    EXPECT_EQ(record.mTestResults[MEMORY_TEST_LATENCY], 5.0);
}

TEST(MemRunner, AProcessorTestNumberChangesNothing) {
    Baseline record;
    record.mTestDuration = 0;
    RunMemTest(CPU_TEST_SORTING, record);
    // NUM_TESTS is one past the last slot, so it must not be used as an index.
    RunMemTest(NUM_TESTS, record);
    for (double result : record.mTestResults) EXPECT_EQ(result, 0.0);
}

}  // namespace
