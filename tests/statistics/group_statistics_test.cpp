// The statistics of a model's history: the median's interval, the robust
// log scale a new result is held against, the rank test by ranks and the
// correction for many tests.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "statistics/MedianInterval.h"
#include "statistics/MultipleTesting.h"
#include "statistics/SampleComparison.h"

namespace {

std::vector<double> Ascending(size_t count) {
    std::vector<double> figures;
    for (size_t i = 1; i <= count; ++i) figures.push_back(double(i));
    return figures;
}

// The ranks and coverages were counted with Python's exact binomials.
TEST(MedianOfSorted, BoundsTheMedianByTheOrderStatisticsOfItsCount) {
    struct Case {
        size_t count;
        size_t rank;  // 0: no interval
        double coverage;
    };
    const Case cases[] = {{1, 0, 0},
                          {5, 0, 0},
                          {6, 1, 0.96875},
                          {10, 2, 0.978515625},
                          {100, 40, 0.9647997997822952},
                          {5000, 2431, 0.9506841418958282}};
    for (const Case& c : cases) {
        MedianEstimate estimate = MedianOfSorted(Ascending(c.count));
        EXPECT_EQ(estimate.count, c.count);
        EXPECT_DOUBLE_EQ(estimate.median, (double(c.count) + 1) / 2) << c.count;
        EXPECT_EQ(estimate.bounded, c.rank > 0) << c.count;
        if (c.rank == 0) continue;
        EXPECT_EQ(estimate.low, double(c.rank)) << c.count;
        EXPECT_EQ(estimate.high, double(c.count - c.rank + 1)) << c.count;
        EXPECT_NEAR(estimate.coverage, c.coverage, 1e-9) << c.count;
    }
    EXPECT_TRUE(std::isnan(MedianOfSorted({}).median));
    EXPECT_FALSE(MedianOfSorted(Ascending(50), 1.0).bounded);
}

// Over many samples of a skewed distribution the interval holds the true
// median at least as often as it says.
TEST(MedianOfSorted, CoversTheTrueMedianAsOftenAsItSays) {
    std::mt19937 random(11);
    std::exponential_distribution<double> skewed(1.0);
    const double trueMedian = std::log(2.0);
    int covered = 0;
    const int samples = 2000;
    for (int s = 0; s < samples; ++s) {
        std::vector<double> figures(30);
        for (double& f : figures) f = skewed(random);
        std::sort(figures.begin(), figures.end());
        MedianEstimate estimate = MedianOfSorted(figures);
        covered += estimate.low <= trueMedian && trueMedian <= estimate.high ? 1 : 0;
    }
    EXPECT_GE(covered, int(0.95 * samples) - 20);  // 95.7% asked of 30 figures; a little slack for chance
}

TEST(RobustLogScale, MedianAndSpreadOfTheLogarithmsOfThePositiveFigures) {
    LogScale scale = RobustLogScale({16, 1, 4, 8, 2, 0, -3});
    EXPECT_EQ(scale.count, 5u);
    EXPECT_NEAR(scale.centre, std::log(4.0), 1e-12);
    EXPECT_NEAR(scale.spread, 1.4826 * std::log(2.0), 1e-12);
    // A few wild figures move neither.
    LogScale flooded = RobustLogScale({16, 1, 4, 8, 2, 1000, 5000});
    EXPECT_NEAR(flooded.centre, std::log(8.0), 1e-12);
    EXPECT_EQ(RobustLogScale({0, -1}).count, 0u);
}

// Pairs (a, b) with b > a, ties one half: the definition, for checking.
double CountedU(const std::vector<double>& a, const std::vector<double>& b) {
    double u = 0;
    for (double x : a)
        for (double y : b) u += y > x ? 1 : y == x ? 0.5 : 0;
    return u;
}

TEST(RankSumTest, AgreesWithTheComparisonsTestOnSmallAndLargeSamples) {
    const std::vector<std::vector<double>> samples[] = {
        {{10, 11, 12, 13, 15}, {14, 16, 17, 18, 19}},      // exact
        {{10, 10, 11, 12, 12, 13}, {12, 12, 13, 14, 14}},  // exact with ties
        {{20.1, 20.5, 19.8, 20.9, 21.3, 20.0, 20.7, 21.5, 19.5, 20.2, 20.4, 20.8, 21.1},
         {20.6, 21.4, 21.0, 22.1, 20.8, 21.7, 21.2, 22.4, 21.9, 20.3, 22.0, 21.8, 21.6}},  // pooled 26: normal
    };
    for (const auto& pair : samples) {
        RankTest byRanks = RankSumTest(pair[0], pair[1]);
        EXPECT_DOUBLE_EQ(byRanks.u, CountedU(pair[0], pair[1]));
        EXPECT_EQ(byRanks.exact, pair[0].size() + pair[1].size() <= MAX_EXACT_POOLED_RANK_SUM);
        if (byRanks.exact || pair[0].size() > MAX_EXACT_SAMPLE_SIZE) {
            EXPECT_NEAR(byRanks.p, CompareSamples(pair[0], pair[1]).test.p, 1e-12);
        }
    }
    // Large samples with ties: U by ranks is U by pairs, p from the normal approximation.
    std::vector<double> a, b;
    for (int i = 0; i < 1500; ++i) a.push_back(100 + i % 37);
    for (int i = 0; i < 1200; ++i) b.push_back(101 + i % 41);
    RankTest large = RankSumTest(a, b);
    EXPECT_DOUBLE_EQ(large.u, CountedU(a, b));
    EXPECT_FALSE(large.exact);
    EXPECT_LT(large.p, 1e-6);
    EXPECT_DOUBLE_EQ(RankSumTest(a, a).p, 1.0);
    EXPECT_DOUBLE_EQ(RankSumTest({}, b).p, 1.0);
}

// Beyond the exact sizes the normal approximation errs towards "within the
// noise" in the far tails: two samples that do not overlap at all.
TEST(RankSumTest, TheNormalApproximationIsTheLargerPInTheFarTail) {
    std::vector<double> low = Ascending(13), high;
    for (double x : low) high.push_back(x + 100);
    double exact = SmallestExactP(13, 13);
    EXPECT_GT(RankSumTest(low, high).p, exact);
    EXPECT_FALSE(RankSumTest(low, high).exact);
}

TEST(HolmAdjusted, StepsDownFromTheSmallestAndKeepsTheOrderGiven) {
    // Sorted: 0.01 (x4), 0.02 (x3), 0.03 (x2), 0.04 (x1) -> 0.04, 0.06, 0.06, 0.06.
    std::vector<double> adjusted = HolmAdjusted({0.03, 0.01, 0.04, 0.02});
    std::vector<double> expected = {0.06, 0.04, 0.06, 0.06};
    ASSERT_EQ(adjusted.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(adjusted[i], expected[i], 1e-12) << i;
    EXPECT_EQ(HolmAdjusted({0.5, 0.9, std::nan("")}), (std::vector<double>{1, 1, 1}));
    EXPECT_TRUE(HolmAdjusted({}).empty());
}

// Under no difference at all, Holm's correction over many tests calls
// something significant in about the level's share of the families, not in
// nearly all of them as uncorrected p-values would.
TEST(HolmAdjusted, KeepsTheChanceOfAnyFalseAlarmNearTheLevel) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    int familiesWithAny = 0, uncorrected = 0;
    const int families = 1000;
    for (int f = 0; f < families; ++f) {
        std::vector<double> p(300);
        for (double& value : p) value = uniform(random);
        std::vector<double> adjusted = HolmAdjusted(p);
        familiesWithAny += *std::min_element(adjusted.begin(), adjusted.end()) < 0.05 ? 1 : 0;
        uncorrected += *std::min_element(p.begin(), p.end()) < 0.05 ? 1 : 0;
    }
    EXPECT_LE(familiesWithAny, 70);
    EXPECT_GT(uncorrected, 990);
}

}  // namespace
