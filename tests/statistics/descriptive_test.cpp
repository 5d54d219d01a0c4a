#include "statistics/Descriptive.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Quantiles of Student's t as printed in the usual tables (0.975, two-sided 95%).
TEST(Descriptive, StudentTQuantilesMatchTheTables) {
    struct Case {
        int df;
        double t;
    };
    for (Case c : {Case{1, 12.7062}, Case{2, 4.3027}, Case{4, 2.7764}, Case{9, 2.2622}, Case{29, 2.0452},
                   Case{99, 1.9842}}) {
        EXPECT_NEAR(StudentTQuantile(0.975, c.df), c.t, 5e-4) << c.df;
        EXPECT_NEAR(StudentTQuantile(0.025, c.df), -c.t, 5e-4) << c.df;
    }
}

// Ranks of the distribution-free interval from the binomial tables: 6
// figures give the whole range (96.9%), 10 the 2nd to the 9th (97.9%), 20
// the 6th to the 15th (95.9%); 5 are too few for 95%.
TEST(Descriptive, TheMediansIntervalTakesTheOrderStatisticsOfItsRanks) {
    struct Case {
        int n;
        int lowRank;  // from 1; 0: no interval
        double coverage;
    };
    for (Case c : {Case{5, 0, 0}, Case{6, 1, 0.9688}, Case{10, 2, 0.9785}, Case{20, 6, 0.9586}}) {
        std::vector<double> values;
        // Figures out of order: the interval sorts them.
        for (int i = c.n; i >= 1; i--) values.push_back(100.0 + i);
        std::optional<ConfidenceInterval> interval = MedianInterval(values);
        if (c.lowRank == 0) {
            EXPECT_FALSE(interval) << c.n;
            continue;
        }
        ASSERT_TRUE(interval) << c.n;
        EXPECT_EQ(interval->low, 100.0 + c.lowRank) << c.n;
        EXPECT_EQ(interval->high, 100.0 + (c.n - c.lowRank + 1)) << c.n;
        EXPECT_NEAR(interval->confidence, c.coverage, 1e-4) << c.n;
    }
}

TEST(Descriptive, TheMeansIntervalAndItsReach) {
    // Mean 10, sample deviation 1, 4 figures: half-width 3.1824 * 1 / 2.
    std::optional<ConfidenceInterval> interval = MeanInterval({9, 9, 11, 11});
    ASSERT_TRUE(interval);
    EXPECT_NEAR(interval->low, 10 - 3.18245 * 1.1547 / 2, 1e-3);
    EXPECT_NEAR(interval->high, 10 + 3.18245 * 1.1547 / 2, 1e-3);
    EXPECT_NEAR(ReachPercent(*interval, 10), 100 * 3.18245 * 1.1547 / 2 / 10, 1e-2);
    EXPECT_FALSE(MeanInterval({5}));
    // The farther side counts: a median near one end of its interval.
    EXPECT_DOUBLE_EQ(ReachPercent({98, 103, 0.95}, 100), 3.0);
}

}  // namespace
