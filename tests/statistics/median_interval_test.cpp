#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "statistics/Descriptive.h"

namespace {

// The order statistics of the median's interval and what they cover, as a
// binomial table gives them.
TEST(MedianInterval, OrderStatisticsAndTheirCoverage) {
    struct Case {
        size_t n;
        size_t lowRank;  // counted from 1
        double coverage;
    };
    const Case cases[] = {{1, 1, 0.0}, {3, 1, 0.75}, {5, 1, 0.9375}, {6, 1, 0.96875}, {9, 2, 0.9609375}, {10, 2, 0.978515625},
                          {20, 6, 0.9586105}};
    for (const Case& c : cases) {
        std::vector<double> figures;
        for (size_t i = c.n; i >= 1; i--) figures.push_back(static_cast<double>(i));  // n ... 1: sorted inside
        std::optional<MedianInterval> interval = MedianIntervalOf(figures);
        ASSERT_TRUE(interval) << c.n;
        EXPECT_EQ(interval->low, static_cast<double>(c.lowRank)) << c.n;
        EXPECT_EQ(interval->high, static_cast<double>(c.n + 1 - c.lowRank)) << c.n;
        EXPECT_NEAR(interval->coverage, c.coverage, 1e-6) << c.n;
    }
    EXPECT_FALSE(MedianIntervalOf({}));
    // A thousand figures do not underflow.
    std::vector<double> many(1000);
    for (size_t i = 0; i < many.size(); i++) many[i] = static_cast<double>(i);
    std::optional<MedianInterval> wide = MedianIntervalOf(many);
    EXPECT_GE(wide->coverage, 0.95);
    EXPECT_LT(wide->high - wide->low, 80);
}

}  // namespace
