// The processor runner's own dispatch table, run for real: every other
// runner test stands in for it, so a swapped or missing row shows only here.

#include <gtest/gtest.h>

#include <cmath>

#include "cpu/CpuRunner.h"
#include "results/Baseline.h"
#include "results/TestCatalog.h"
#include "support/ChildProcesses.h"
#include "support/ScratchDirectory.h"

namespace {

// Each processor test in one worker for a second: it delivers a rate into
// its own slot, and no other slot (nor another test's sub-results) changes.
// (At duration 0 some workloads measure no whole step and give 0 or an
// infinite rate, which would prove nothing about the row.)
TEST(CpuRunnerDispatch, EachTestsRowFillsItsOwnSlotOnly) {
    ScratchWorkingDirectory scratch;
    for (int test = CPU_TEST_INTEGER; test <= CPU_TEST_SIMD; test++) {
        Baseline record;
        // One sieve pass to 2^25 is a few seconds of an emulated ARM
        // processor: the prime row gets a deadline (ten durations) that
        // holds a whole pass there.
        record.mTestDuration = test == CPU_TEST_PRIME ? 4 : 1;
        record.mNumTestProcesses = 1;
        record.mNumCores = 1;
        RunCpuTest(test, record);
        EXPECT_GT(record.mTestResults[test], 0.0) << TEST_CATALOG[test].name;
        EXPECT_TRUE(std::isfinite(record.mTestResults[test])) << TEST_CATALOG[test].name;
        for (int other = 0; other < NUM_TESTS; other++) {
            if (other == test) continue;
            EXPECT_EQ(record.mTestResults[other], 0.0) << TEST_CATALOG[test].name << " filled " << other;
        }
        for (int owner : {CPU_TEST_ENCRYPTION, CPU_TEST_SIMD}) {
            const double* subResults = SubResultsOf(record, owner);
            bool anyFilled = false;
            for (int k = 0; k < TEST_CATALOG[owner].subResultCount; k++) {
                anyFilled = anyFilled || subResults[TEST_CATALOG[owner].subResults[k].slot] != 0.0;
            }
            EXPECT_EQ(anyFilled, owner == test) << TEST_CATALOG[test].name << ", sub-results of " << owner;
        }
        EXPECT_EQ(record.mCpuPrimesCrossPlatfrom, 0.0) << TEST_CATALOG[test].name;
        EXPECT_TRUE(NoChildrenLeft());
    }
}

}  // namespace
