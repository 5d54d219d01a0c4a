#include <gtest/gtest.h>

#include "cpu/IntegerMath.h"
#include "cpu/TestData.h"
#include "cpu/Workloads.h"
#include "support/WorkloadSupport.h"

namespace {

class IntegerMath : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(testdata && pi64testdata); }
    TestArray<int> testdata{SetUpRandomIntArray()};
    TestArray<INT64> pi64testdata{SetUpRandomInt64Array()};
};

TEST_F(IntegerMath, OnePassFromTheStartGivesTheKnownResults) {
    size_t BufferInd = 0;
    IntegerPassValues values = LoadIntegerPass(testdata.get(), pi64testdata.get(), BufferInd);
    EXPECT_EQ(BufferInd, 6u);
    RunIntegerPass(values);
    EXPECT_EQ(static_cast<INT32>(values.set32[0].r), -33299479);
    EXPECT_EQ(static_cast<INT32>(values.set32[1].r), -3);
    EXPECT_EQ(static_cast<INT64>(values.set64[0].r), -6905885865290132503LL);
    EXPECT_EQ(static_cast<INT64>(values.set64[1].r), -2115725810374822935LL);
    EXPECT_EQ(CountPositiveResults(values), 0u);
    EXPECT_EQ(IntegerOperationsPerPass(), 142000);
}

TEST_F(IntegerMath, ReadPositionWrapsBeforeTheEndOfTheArrays) {
    size_t BufferInd = 19992;  // the 3,333rd pass
    IntegerPassValues values = LoadIntegerPass(testdata.get(), pi64testdata.get(), BufferInd);
    EXPECT_EQ(BufferInd, 4u);
    const IntegerValueSet<DWORD>& last32 = values.set32[1];
    const IntegerValueSet<UINT64>& first64 = values.set64[0];
    EXPECT_EQ(static_cast<int>(values.set32[0].a), testdata[19992]);
    EXPECT_EQ(static_cast<int>(last32.r), testdata[19997]);
    EXPECT_EQ(static_cast<INT64>(first64.b), pi64testdata[19993]);
    EXPECT_EQ(static_cast<INT64>(values.set64[1].r), pi64testdata[19997]);
}

TEST(IntegerMathRate, CountsWholeSecondsOnly) {
    EXPECT_EQ(IntegerLoopDuration(3900000000LL), 3.0);
    EXPECT_EQ(IntegerLoopDuration(999999999LL), 0.0);
    EXPECT_DOUBLE_EQ(IntegerMathRate(142000 * 30, 3.0), 1.42);
}

class IntegerMathRun : public WorkloadLogTest {};

TEST_F(IntegerMathRun, OneSecondRunReportsWholePassesAndLogsThem) {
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
    EXPECT_DOUBLE_EQ(rate, operations / LoopDuration / 1e6);
    EXPECT_NEAR(NumberAfter(log[0], "MOps = "), rate, rate * 1e-5);
}

}  // namespace
