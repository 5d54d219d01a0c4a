/*
 * Counts primes with the bare sieve loop at limits where the answer is known, then checks the rate
 * formula and the logged result of the complete workload.
 */
#include <gtest/gtest.h>

#include "cpu/Primes.h"
#include "cpu/Workloads.h"
#include "support/WorkloadSupport.h"

namespace {

// With no time to run, exactly one pass runs.
TEST(Primes, OnePassFindsExactlyThePrimesUpToTheLimit) {
    struct Case {
        INT64 limit;
        int primes;
    };
    // The limit itself is included: up to 3 there are 2 and 3, up to 10 there are 2, 3, 5 and 7.
    const Case cases[] = {{3, 2}, {10, 4}, {100, 25}, {1000000, 78498}};
    for (const Case& c : cases) {
        SieveLoopResult run = RunSieveOfAtkinLoop(c.limit, 0);
        ASSERT_TRUE(run.allocated);
        EXPECT_EQ(run.Loops, 1) << c.limit;
        EXPECT_EQ(run.PrimesPerLoop, c.primes) << c.limit;
    }
}

// Five passes of 2063689 primes are 10318445 primes, found in 10 seconds.
TEST(Primes, RateCountsEveryPass) { EXPECT_DOUBLE_EQ(PrimesRate(2063689, 5, 10.0), 1031844.5); }

class PrimesRun : public WorkloadLogTest {};

TEST_F(PrimesRun, ZeroDurationRunsOnePassOverTwoToTheTwentyFive) {
    double rate = SieveOfAtkin(0);
    std::vector<std::string> log = LoggedMessages();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("PRIME TEST: Time Elapsed = ", 0), 0u) << log[0];
    EXPECT_NE(log[0].find(", Loops = 1, Primes/loop = 2063689"), std::string::npos) << log[0];
    double elapsed = NumberAfter(log[0], "Time Elapsed = ");
    ASSERT_GT(elapsed, 0);
    EXPECT_NEAR(rate, 2063689 / elapsed, rate * 1e-5);
}

}  // namespace
