#include "statistics/Descriptive.h"

#include <algorithm>
#include <cmath>
#include <numeric>

std::optional<double> Median(std::vector<double> figures) {
    if (figures.empty()) return std::nullopt;
    std::sort(figures.begin(), figures.end());
    size_t middle = figures.size() / 2;
    return figures.size() % 2 == 1 ? figures[middle] : (figures[middle - 1] + figures[middle]) / 2;
}

std::optional<double> CoefficientOfVariationPercent(const std::vector<double>& values) {
    if (values.size() < 2) return std::nullopt;
    size_t n = values.size();
    double mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(n);
    double squares = 0;
    for (double value : values) squares += (value - mean) * (value - mean);
    double deviation = std::sqrt(squares / static_cast<double>(n - 1));
    return mean != 0 ? 100.0 * deviation / std::fabs(mean) : 0;
}

std::optional<Spread> SpreadOf(std::vector<double> values) {
    if (values.size() < 2) return std::nullopt;
    double cv = *CoefficientOfVariationPercent(values);
    auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    return Spread{*Median(values), *lowest, *highest, cv};
}

namespace {

// P(B <= k) for B binomial with n trials of one half, summed in logarithms
// so that a thousand figures do not underflow.
double BinomialHalfAtMost(size_t n, size_t k) {
    double total = 0;
    double logAll = std::lgamma(static_cast<double>(n) + 1) - static_cast<double>(n) * std::log(2.0);
    for (size_t j = 0; j <= k && j <= n; j++) {
        total += std::exp(logAll - std::lgamma(static_cast<double>(j) + 1) -
                          std::lgamma(static_cast<double>(n - j) + 1));
    }
    return std::min(total, 1.0);
}

}  // namespace

std::optional<MedianInterval> MedianIntervalOf(std::vector<double> figures, double confidence) {
    if (figures.empty()) return std::nullopt;
    std::sort(figures.begin(), figures.end());
    size_t n = figures.size();
    double tail = (1 - confidence) / 2;
    // The largest k whose two tails together stay within what is allowed;
    // k = 1 (the whole range) when even that is more.
    size_t k = 1;
    while (k + 1 <= (n + 1) / 2 && BinomialHalfAtMost(n, k) <= tail) k++;
    double coverage = 1 - 2 * BinomialHalfAtMost(n, k - 1);
    return MedianInterval{figures[k - 1], figures[n - k], std::max(coverage, 0.0)};
}
