#pragma once
// How well the iterations of a test agreed.

#include <optional>
#include <vector>

struct Spread {
    double median;
    double minimum;
    double maximum;
    double cvPercent;  // sample standard deviation / mean, in percent
};

// Nothing for fewer than two values.
std::optional<Spread> SpreadOf(std::vector<double> values);
