/*
 * Summarises how far repeated figures of one test spread around their centre.
 */
#include "evidence/Repeatability.h"

#include <algorithm>
#include <cmath>
#include <numeric>

std::optional<Spread> SpreadOf(std::vector<double> values) {
    if (values.size() < 2) return std::nullopt;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    double mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(n);
    double squares = 0;
    for (double value : values) squares += (value - mean) * (value - mean);
    // Dividing by n - 1 needs the two values checked for above. Figures 90, 100, 110 give sqrt(200
    // / 2) = 10, so cv 10%.
    double deviation = std::sqrt(squares / static_cast<double>(n - 1));
    double cv = mean != 0 ? 100.0 * deviation / std::fabs(mean) : 0;
    return Spread{median, values.front(), values.back(), cv};
}
