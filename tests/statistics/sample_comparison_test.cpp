/*
 * Holds a rank-based comparison of two samples, and the helpers around it, to figures worked out
 * apart from the library. One table of cases feeds two tests: the first compares each result with
 * its row, the second swaps the samples and expects the mirrored result. The fault is checked
 * before the numbers, because a refused comparison has none to compare. The later tests cover
 * refused input, the sample sizes and overlap at which a difference can still be significant, and
 * the joining of several ratios into one mean.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "statistics/SampleComparison.h"

namespace {

// As an upper bound, paired with a lower bound of 0, it stands for an interval that limits
// nothing.
constexpr double INF = std::numeric_limits<double>::infinity();

// first + (i mod levels) for i < count: samples too long to write out.
std::vector<double> Cyclic(size_t count, double first, size_t levels) {
    // Cyclic(50, 100, 6) runs through 100 to 105 and starts again: 100 and 101 come nine times,
    // the other four levels eight times, which gives heavy ties.
    std::vector<double> figures;
    for (size_t i = 0; i < count; ++i) figures.push_back(first + double(i % levels));
    return figures;
}

void ExpectClose(double actual, double expected, const std::string& what) {
    // A relative tolerance is useless here: it shrinks to nothing at 0 and is itself infinite at
    // infinity, so these two are compared exactly.
    if (std::isinf(expected) || expected == 0) {
        EXPECT_EQ(actual, expected) << what;
    } else {
        EXPECT_NEAR(actual, expected, 1e-9 * std::fabs(expected)) << what;
    }
}

// The rows are filled by position, so the order of the fields must match the table. u counts the
// pairs in which B's figure is the larger, a tie counting one half, and the ratios are B over A.
struct ComparisonCase {
    const char* what;
    std::vector<double> a, b;
    double u, p;
    bool exact;
    double medianRatio, ratio, low, high, coverage;
    bool significant;
};

// Printed by `python3 tests/statistics/expected_cases.py` (its first table):
// exact p-values by trying every choice of B's among the pooled figures, or
// every split of the tie groups for 50 against 50.
const std::vector<ComparisonCase>& ComparisonCases() {
    // Take 4 against 4 as an example: no figure of B exceeds one of A, so U is 0 and p is 2 of
    // C(8, 4) = 70 choices, 0.0286. The interval runs from the smallest ratio of a pair, 95/103 =
    // 0.922, to the largest, 98/100 = 0.98, and covers 1 - 2/70 = 0.971.
    static const std::vector<ComparisonCase> cases = {
        // clang-format off
        // what, a, b, U, p, exact, median ratio, ratio, low, high, coverage, significant
{"1 against 1", {5}, {6}, 1.0, 1.0, true, 1.2, 1.2, 0.0, INF, 1.0, false},
{"3 against 3 apart: the smallest p is 0.1, no interval at 95%", {100, 101, 102}, {110, 111, 112}, 9.0, 0.1, true, 1.099009900990099, 1.0990099009900984, 0.0, INF, 1.0, false},
{"4 against 4 apart, B lower", {100, 102, 101, 103}, {95, 96, 97, 98}, 0.0, 0.02857142857142857, true, 0.9507389162561576, 0.9507376898605495, 0.9223300970873785, 0.98, 0.9714285714285714, true},
{"5 against 5, one pair out of order", {10, 11, 12, 13, 15}, {14, 16, 17, 18, 19}, 24.0, 0.015873015873015872, true, 1.4166666666666667, 1.3999999999999995, 1.0769230769230766, 1.7272727272727266, 0.9682539682539683, true},
{"7 against 9, overlapping", {20.1, 20.5, 19.8, 20.9, 21.3, 20.0, 20.7}, {20.6, 21.4, 21.0, 22.1, 20.8, 21.7, 21.2, 22.4, 21.9}, 56.0, 0.007867132867132868, true, 1.0439024390243903, 1.0483091787439613, 1.0144927536231885, 1.0821256038647342, 0.9582167832167832, true},
{"6 against 5, ties within and across", {10, 10, 11, 12, 12, 13}, {12, 12, 13, 14, 14}, 25.5, 0.05844155844155844, true, 1.1304347826086956, 1.1666666666666663, 1.0, 1.3999999999999995, 0.9696969696969697, false},
{"identical samples", {5, 6, 7, 8, 9}, {5, 6, 7, 8, 9}, 12.5, 1.0, true, 1.0, 1.0, 0.6666666666666665, 1.5000000000000004, 0.9682539682539683, false},
{"every figure equal", {7, 7, 7, 7}, {7, 7, 7, 7}, 8.0, 1.0, true, 1.0, 1.0, 1.0, 1.0, 0.9714285714285714, false},
{"50 against 50, seven tied levels: the largest exact", Cyclic(50, 100, 6), Cyclic(50, 101, 6), 1631.5, 0.00743203079405255, true, 1.0098039215686274, 1.0098039215686279, 1.0, 1.0194174757281549, 0.9504522764011537, false},
{"51 against 50: normal approximation", Cyclic(51, 100, 6), Cyclic(50, 101, 6), 1668.0, 0.006953307129531213, false, 1.0098039215686274, 1.0098039215686279, 1.0, 1.0194174757281549, 0.9507460868131976, false},
{"100 against 100 with ties", Cyclic(100, 1000, 23), Cyclic(100, 1004, 29), 7152.0, 1.4382839138775376e-07, false, 1.005940594059406, 1.0059880239520962, 1.003972194637537, 1.008849557522124, 0.950099927075568, true},
{"60 against 60, every figure equal", Cyclic(60, 7, 1), Cyclic(60, 7, 1), 1800.0, 1.0, false, 1.0, 1.0, 1.0, 1.0, 0.9500470427264741, false},
        // clang-format on
    };
    return cases;
}

TEST(CompareSamples, MatchesIndependentlyComputedCases) {
    for (const ComparisonCase& c : ComparisonCases()) {
        SampleComparison got = CompareSamples(c.a, c.b);
        // ASSERT leaves the whole test, so one unexpected fault also skips the cases after it.
        ASSERT_EQ(got.fault, SampleFault::None) << c.what;
        ExpectClose(got.test.u, c.u, std::string(c.what) + ": U");
        ExpectClose(got.test.p, c.p, std::string(c.what) + ": p");
        EXPECT_EQ(got.test.exact, c.exact) << c.what;
        ExpectClose(got.medianRatio, c.medianRatio, std::string(c.what) + ": median ratio");
        ExpectClose(got.shift.ratio, c.ratio, std::string(c.what) + ": ratio");
        ExpectClose(got.shift.low, c.low, std::string(c.what) + ": low");
        ExpectClose(got.shift.high, c.high, std::string(c.what) + ": high");
        ExpectClose(got.coverage, c.coverage, std::string(c.what) + ": coverage");
        // A small p is not enough: 50 against 50 has p = 0.0074, but its interval starts at 1.0,
        // and the expected verdict is not significant.
        EXPECT_EQ(JudgeDifference(got) == DifferenceVerdict::Significant, c.significant) << c.what;
    }
}

// B against A is A against B turned over: the other U, the same p, the
// inverse ratio and interval.
TEST(CompareSamples, SwappingTheSamplesInvertsTheRatio) {
    for (const ComparisonCase& c : ComparisonCases()) {
        SampleComparison forward = CompareSamples(c.a, c.b);
        SampleComparison backward = CompareSamples(c.b, c.a);
        std::string what = c.what;
        // Each pair adds 1 to one of the two U values, or one half to both, so they sum to the
        // number of pairs. For 6 against 5 that is 25.5 + 4.5 = 30.
        ExpectClose(backward.test.u, double(c.a.size() * c.b.size()) - forward.test.u, what + ": U");
        ExpectClose(backward.test.p, forward.test.p, what + ": p");
        ExpectClose(backward.shift.ratio, 1 / forward.shift.ratio, what + ": ratio");
        // Inverting reverses the order, so the old upper bound gives the new lower one. An
        // unbounded interval maps to itself, as 1 / INF is 0 and 1 / 0.0 is INF.
        ExpectClose(backward.shift.low, 1 / forward.shift.high, what + ": low");
        ExpectClose(backward.shift.high, 1 / forward.shift.low, what + ": high");
    }
}

// 3 against 3 has P(U = 0) = 1/20: at 90% exactly, the interval from the
// smallest to the largest ratio of a pair just qualifies.
TEST(CompareSamples, LowerConfidenceNarrowsTheInterval) {
    SampleComparison got = CompareSamples({100, 101, 102}, {110, 111, 112}, 0.90);
    ASSERT_EQ(got.fault, SampleFault::None);
    // Smallest of B over largest of A, then the reverse. Leaving out U = 0 and U = 9 costs 2/20,
    // hence the coverage of 0.9.
    ExpectClose(got.shift.low, 110.0 / 102, "low");
    ExpectClose(got.shift.high, 112.0 / 100, "high");
    ExpectClose(got.coverage, 0.9, "coverage");
    // The interval lies wholly above 1, yet the verdict stays within the noise: a lower confidence
    // narrows the interval but leaves p alone.
    EXPECT_EQ(JudgeDifference(got), DifferenceVerdict::WithinNoise) << "p is still 0.1";
}

TEST(CompareSamples, RefusesWhatItCannotRank) {
    struct FaultCase {
        const char* what;
        std::vector<double> a, b;
        double confidence;
        SampleFault fault;
    };
    // The limit on figures holds for each sample, not for both together, since the table above has
    // 100 against 100. NaN and infinity are reported as NotPositive too; NaN needs care, because a
    // test for x <= 0 is false for it. Both ends of the confidence range, 0 and 1, are excluded.
    const FaultCase cases[] = {
        {"no figures in A", {}, {1}, 0.95, SampleFault::Empty},
        {"no figures in B", {1}, {}, 0.95, SampleFault::Empty},
        {"101 figures", {1}, std::vector<double>(101, 1.0), 0.95, SampleFault::TooMany},
        {"zero", {0, 1}, {1}, 0.95, SampleFault::NotPositive},
        {"negative", {1}, {-2}, 0.95, SampleFault::NotPositive},
        {"not a number", {1, NAN}, {1}, 0.95, SampleFault::NotPositive},
        {"infinite", {1}, {INF}, 0.95, SampleFault::NotPositive},
        {"confidence 1", {1}, {1}, 1.0, SampleFault::BadConfidence},
        {"confidence 0", {1}, {1}, 0.0, SampleFault::BadConfidence},
    };
    for (const FaultCase& c : cases) {
        SampleComparison got = CompareSamples(c.a, c.b, c.confidence);
        EXPECT_EQ(got.fault, c.fault) << c.what;
        // A caller that skips the fault check must still not be told of a difference.
        EXPECT_EQ(JudgeDifference(got), DifferenceVerdict::WithinNoise) << c.what;
    }
}

// Printed by expected_cases.py (its second table): the smallest p over every
// outcome of m against n untied figures.
TEST(SmallestExactP, IsTheSmallestOverEveryOutcome) {
    struct SizeCase {
        size_t m, n;
        double p;
    };
    // Without ties the most extreme outcomes are the two complete separations, so p is 2 / C(m +
    // n, n): 2/20 for 3 against 3, 2/56 for 3 against 5, 2/6 for 2 against 2.
    const SizeCase cases[] = {
        {3, 3, 0.1},
        {4, 4, 0.02857142857142857},
        {5, 5, 0.007936507936507936},
        {3, 5, 0.03571428571428571},
        {2, 2, 0.3333333333333333},
    };
    for (const SizeCase& c : cases)
        ExpectClose(SmallestExactP(c.m, c.n), c.p, std::to_string(c.m) + " against " + std::to_string(c.n));
    // 3 against 3 cannot get below 0.1, while 4 against 4 reaches 0.029; for 0.01 it takes 5
    // against 5 with 0.0079.
    EXPECT_EQ(SmallestDetectableSize(0.05), 4u);
    EXPECT_EQ(SmallestDetectableSize(0.01), 5u);
}

// Two-sided exact p of k pairs out of order, untied: 2 * P(U <= k), the
// counts of U = 0, 1, 2, ... among the C(m + n, n) choices being 1, 1, 2,
// 3, 5, 7, ... for 5 against 5 (252 choices): 0.0079, 0.016, 0.032, 0.056.
TEST(MostPairsOutOfOrder, HowMuchOverlapASignificantDifferenceMayHave) {
    // Even complete separation gives only 2/20 = 0.1, so no count of pairs will do. That is -1, as
    // distinct from 0, which still allows a significant result without overlap.
    EXPECT_EQ(MostPairsOutOfOrder(3, 3), -1);
    EXPECT_EQ(MostPairsOutOfOrder(4, 4), 0);  // 2/70 = 0.029; one pair: 4/70 = 0.057
    EXPECT_EQ(MostPairsOutOfOrder(5, 5), 2);  // 8/252 = 0.032; three: 14/252 = 0.056
    EXPECT_EQ(MostPairsOutOfOrder(6, 6), 5);  // 2 * 19/924 = 0.041; six: 2 * 30/924 = 0.065
    // One pair out of order would give 4/252 = 0.016, above the stricter level.
    EXPECT_EQ(MostPairsOutOfOrder(5, 5, 0.01), 0);
    EXPECT_EQ(MostPairsOutOfOrder(3, 5), 0);  // 2/56 = 0.036
    EXPECT_EQ(MostPairsOutOfOrder(0, 5), -1);
    // -1 is also the answer for this large size, so it does not always mean too few figures.
    EXPECT_EQ(MostPairsOutOfOrder(51, 51), -1);
}

// Printed by expected_cases.py (its third table).
TEST(GeometricMeanOfRatios, CarriesTheTestsIntervals) {
    struct GroupCase {
        const char* what;
        std::vector<RatioEstimate> tests;
        double ratio, low, high;
    };
    // The mean of the first case is sqrt(1.1 * 0.95) = 1.0223. Its bounds combine the distances in
    // logarithms as the root of their squares, divided by the number of tests: downwards
    // ln(1.1/1.05) = 0.0465 and ln(0.95/0.9) = 0.0541 give 0.0713 / 2 = 0.0357, so low is 1.0223 *
    // exp(-0.0357) = 0.986. An infinite distance in one test therefore stays infinite in the mean.
    const GroupCase cases[] = {
        // clang-format off
{"two tests", {{1.1, 1.05, 1.16}, {0.95, 0.9, 1.01}}, 1.0222524150130436, 0.9864383193957684, 1.064537717924488},
{"one test is its own mean", {{1.3, 1.2, 1.5}}, 1.3, 1.2, 1.5},
{"an unbounded test leaves the mean unbounded", {{1.2, 1.1, 1.3}, {1.0, 0.0, INF}}, 1.0954451150103321, 0.0, INF},
{"four alike", {{1.02, 0.99, 1.05}, {1.03, 1.0, 1.06}, {1.01, 0.98, 1.04}, {1.04, 1.01, 1.07}}, 1.0249390202545523, 1.009825768556335, 1.039832557111642},
        // clang-format on
    };
    for (const GroupCase& c : cases) {
        GroupRatio got = GeometricMeanOfRatios(c.tests);
        ASSERT_EQ(got.fault, SampleFault::None) << c.what;
        ExpectClose(got.mean.ratio, c.ratio, std::string(c.what) + ": ratio");
        ExpectClose(got.mean.low, c.low, std::string(c.what) + ": low");
        ExpectClose(got.mean.high, c.high, std::string(c.what) + ": high");
    }
}

TEST(GeometricMeanOfRatios, RefusesTestsWithoutAUsableRatio) {
    EXPECT_EQ(GeometricMeanOfRatios({}).fault, SampleFault::Empty);
    // One unusable test refuses the whole group rather than being left out, and a default
    // RatioEstimate counts as unusable.
    EXPECT_EQ(GeometricMeanOfRatios({{1.1, 1.0, 1.2}, RatioEstimate{}}).fault, SampleFault::NotPositive);
    EXPECT_EQ(GeometricMeanOfRatios({{-1.0, -2.0, 1.0}}).fault, SampleFault::NotPositive);
    // All three figures are positive, but the ratio 1.3 lies above its own upper bound of 1.2.
    EXPECT_EQ(GeometricMeanOfRatios({{1.3, 1.0, 1.2}}).fault, SampleFault::EstimateOutside);
}

}  // namespace
