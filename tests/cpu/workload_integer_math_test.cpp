/*
 * Pins the integer loop's results for known input arrays, the wrap of its read position and its
 * whole-second timing, then runs the timed workload and recomputes its rate from the log.
 */
#include <gtest/gtest.h>

#include "cpu/IntegerMath.h"
#include "cpu/TestData.h"
#include "cpu/Workloads.h"
#include "support/WorkloadSupport.h"

namespace {

class IntegerMath : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running on arrays that could not be allocated.
    void SetUp() override { ASSERT_TRUE(testdata && pi64testdata); }
    TestArray<int> testdata{SetUpRandomIntArray()};
    TestArray<INT64> pi64testdata{SetUpRandomInt64Array()};
};

// With no time to run, the loop runs exactly one pass.
TEST_F(IntegerMath, OnePassFromTheStartGivesTheKnownResults) {
    IntegerMathLoopResult run = RunIntegerMathLoop(testdata.get(), pi64testdata.get(), 0, 0);
    // These values depend on both the generated arrays and the loop's arithmetic, so a change to
    // either shows up here.
    EXPECT_EQ(run.r32_0, -33299479);
    EXPECT_EQ(run.r32_1, -3);
    EXPECT_EQ(run.r64_0, -6905885865290132503LL);
    EXPECT_EQ(run.r64_1, -2115725810374822935LL);
    EXPECT_EQ(run.counter, 0u);
    EXPECT_EQ(run.Operations, 142000);
    EXPECT_EQ(run.BufferInd, 6u);
}

// The 3,333rd pass reads positions 19,992 to 19,997; the next starts at 4.
TEST_F(IntegerMath, ReadPositionWrapsBeforeTheEndOfTheArrays) {
    IntegerMathLoopResult run = RunIntegerMathLoop(testdata.get(), pi64testdata.get(), 0, 19992);
    // Restarting at 4 shifts the groups of six: the first round starts them at 0, 6, 12, the next
    // at 4, 10, 16.
    EXPECT_EQ(run.BufferInd, 4u);
    EXPECT_EQ(run.Operations, 142000);
}

TEST(IntegerMathRate, CountsWholeSecondsOnly) {
    EXPECT_EQ(IntegerLoopDuration(3900000000LL), 3.0);
    EXPECT_EQ(IntegerLoopDuration(999999999LL), 0.0);
    EXPECT_DOUBLE_EQ(IntegerMathRate(142000 * 30, 3.0), 1.42);
}

class IntegerMathRun : public WorkloadLogTest {};

TEST_F(IntegerMathRun, OneSecondRunReportsWholePassesAndLogsThem) {
    // One second is the shortest whole duration that does not read as 0 once the elapsed time is
    // cut to whole seconds.
    double rate = NEWIntegerMathTest(1);
    std::vector<std::string> log = LoggedMessages();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("INTEGER TEST: Time Elapsed = ", 0), 0u) << log[0];
    double LoopDuration = NumberAfter(log[0], "Time Elapsed = ");
    EXPECT_EQ(LoopDuration, 1.0) << "a whole second, unless the machine stalled";
    ASSERT_GE(LoopDuration, 1.0);
    INT64 operations = std::atoll(FieldAfter(log[0], "Operations = ").c_str());
    EXPECT_GT(operations, 0);
    EXPECT_EQ(operations % 142000, 0);
    // Compared exactly, because a whole-second duration loses no digits in the log; the MOps field
    // is rounded, hence the tolerance below.
    EXPECT_DOUBLE_EQ(rate, operations / LoopDuration / 1e6);
    EXPECT_NEAR(NumberAfter(log[0], "MOps = "), rate, rate * 1e-5);
}

}  // namespace
