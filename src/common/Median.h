#pragma once
// The median of a few figures: the middle one, or the mean of the two
// middle ones of an even count.

#include <algorithm>
#include <optional>
#include <vector>

// Nothing for no figures.
inline std::optional<double> Median(std::vector<double> figures) {
    if (figures.empty()) return std::nullopt;
    std::sort(figures.begin(), figures.end());
    size_t middle = figures.size() / 2;
    return figures.size() % 2 == 1 ? figures[middle] : (figures[middle - 1] + figures[middle]) / 2;
}
