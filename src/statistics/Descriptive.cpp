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
