#include <gtest/gtest.h>

#include <vector>

#include "common/Common.h"
#include "cpu/FloatMath.h"
#include "cpu/Workloads.h"
#include "support/WorkloadSupport.h"

namespace {

// Each chain is exact on these values: three times (v + o - o) * o, a
// division by o, three more, then v / o is added, so j grows by v * o^4 per
// iteration. With no time to run, the loop runs its first 300 iterations.
struct FloatPairCase {
    double val1;
    double val2;
    double addedPerIteration;
};

class FloatMathPairs : public ::testing::TestWithParam<FloatPairCase> {};

TEST_P(FloatMathPairs, ThreeHundredIterationsAddTheKnownSum) {
    const FloatPairCase& pair = GetParam();
    std::vector<float> floats(TESTDATA_SIZE);
    std::vector<double> doubles(TESTDATA_SIZE);
    for (int ind = 0; ind < TESTDATA_SIZE; ind += 2) {
        floats[ind] = static_cast<float>(pair.val1);
        floats[ind + 1] = static_cast<float>(pair.val2);
        doubles[ind] = pair.val1;
        doubles[ind + 1] = pair.val2;
    }
    FloatMathLoopResult run = RunFloatMathLoop(floats.data(), doubles.data(), 0);
    EXPECT_EQ(run.num_operations, 12000);
    EXPECT_EQ(run.j_f, static_cast<float>(300 * pair.addedPerIteration));
    EXPECT_EQ(run.j_d, 300 * pair.addedPerIteration);
    EXPECT_GE(run.timerStop, run.timerStart);
}

INSTANTIATE_TEST_SUITE_P(ExactChains, FloatMathPairs,
                         ::testing::Values(FloatPairCase{3, 2, 48},  // 3 -> 6 -> 12 -> 24, 12, -> 96; 96 / 2
                                           FloatPairCase{5, 4, 1280}, FloatPairCase{1, 1, 1},
                                           FloatPairCase{-1, 0.5, -0.0625}));

// Pairs are read in order, two elements per iteration.
TEST(FloatMath, ReadsTheArraysPairByPair) {
    std::vector<float> floats(TESTDATA_SIZE);
    std::vector<double> doubles(TESTDATA_SIZE);
    const double pattern[] = {3, 2, 5, 4};
    for (int ind = 0; ind < TESTDATA_SIZE; ind++) {
        floats[ind] = static_cast<float>(pattern[ind % 4]);
        doubles[ind] = pattern[ind % 4];
    }
    FloatMathLoopResult run = RunFloatMathLoop(floats.data(), doubles.data(), 0);
    EXPECT_EQ(run.j_f, 150 * 48 + 150 * 1280);
    EXPECT_EQ(run.j_d, 150 * 48 + 150 * 1280);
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
