/*
 * Adjusts p-values by ranking them through an index array, so results return in the caller's
 * order.
 */
#include "statistics/MultipleTesting.h"

#include <algorithm>
#include <cmath>
#include <numeric>

std::vector<double> HolmAdjusted(const std::vector<double>& pValues) {
    size_t m = pValues.size();
    std::vector<double> p(m);
    // A NaN would break the ordering the sort relies on.
    for (size_t i = 0; i < m; ++i) p[i] = std::isnan(pValues[i]) ? 1.0 : std::clamp(pValues[i], 0.0, 1.0);
    std::vector<size_t> order(m);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return p[x] < p[y]; });
    std::vector<double> adjusted(m);
    double largest = 0;
    for (size_t j = 0; j < m; ++j) {
        // The running maximum keeps adjusted values from falling: 0.01, 0.04, 0.03 become 0.03,
        // 0.06, 0.06.
        largest = std::max(largest, std::min(1.0, double(m - j) * p[order[j]]));
        adjusted[order[j]] = largest;
    }
    return adjusted;
}
