#include <gtest/gtest.h>

#include "cpu/FloatMath.h"
#include "cpu/Workloads.h"
#include "support/WorkloadSupport.h"

namespace {

TEST(FloatMath, OneIterationOnThreeAndTwoAddsFortyEight) {
    const float floats[] = {3, 2, 5, 5};
    const double doubles[] = {3, 2, 5, 5};
    int ind = 0;
    float j_f = 1;
    double j_d = 1;
    FloatMathIteration(floats, doubles, ind, j_f, j_d);
    EXPECT_EQ(ind, 2);
    EXPECT_EQ(j_f, 49.0f);  // 3 -> 6 -> 12 -> 24, / 2 = 12, -> 24 -> 48 -> 96, 96 / 2
    EXPECT_EQ(j_d, 49.0);
}

class FloatMathRun : public WorkloadLogTest {};

// With no time to run, the loop still runs up to its first clock reading.
TEST_F(FloatMathRun, ZeroDurationRunsOneGroupOfThreeHundredIterations) {
    double rate = FloatingPointMathTest(0);
    std::vector<std::string> log = LoggedMessages();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("FLOAT TEST: Time Elapsed = ", 0), 0u) << log[0];
    EXPECT_NE(log[0].find(", Operations = 12000MOps = "), std::string::npos) << log[0];
    double elapsed = NumberAfter(log[0], "Time Elapsed = ");
    ASSERT_GT(elapsed, 0);
    EXPECT_NEAR(rate, 12000 / elapsed / 1e6, rate * 1e-5);
}

TEST(FloatMathRate, IsMillionsOfOperationsPerSecond) { EXPECT_DOUBLE_EQ(FloatMathRate(12000 * 500, 2.0), 3.0); }

}  // namespace
