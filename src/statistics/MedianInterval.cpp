#include "statistics/MedianInterval.h"

#include <algorithm>
#include <cmath>

namespace {

// 1.4826 = 1 / Phi^-1(3/4): the MAD of normally spread figures times this
// is their standard deviation.
const double MAD_TO_STANDARD_DEVIATION = 1.4826;

double MiddleOf(const std::vector<double>& sorted) {
    size_t middle = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// The median of `values` (reordered), found by selection, not by sorting.
double SelectedMedian(std::vector<double>& values) {
    size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    double upper = values[middle];
    if (values.size() % 2 == 1) return upper;
    return (*std::max_element(values.begin(), values.begin() + middle) + upper) / 2;
}

}  // namespace

size_t MedianIntervalRank(size_t count, double confidence, double& coverage) {
    coverage = 0;
    if (count == 0 || !(confidence > 0 && confidence < 1)) return 0;
    double limit = (1 - confidence) / 2 * (1 + 1e-9);
    // below = P(B <= k - 1); k grows while the next one still fits the
    // limit. P(B = k) is kept on the log scale, so that a count of
    // thousands does not underflow it to nothing: log C(n, k) - n log 2,
    // each step adding log((n - k) / (k + 1)).
    double n = double(count);
    double logProbability = -n * std::log(2.0);
    size_t k = 0;
    double below = 0;
    while (k < (count + 1) / 2) {
        double next = below + std::exp(logProbability);
        if (next > limit) break;
        below = next;
        logProbability += std::log((n - double(k)) / (double(k) + 1));
        ++k;
    }
    if (k > 0) coverage = 1 - 2 * below;
    return k;
}

MedianEstimate MedianOfSorted(const std::vector<double>& sorted, double confidence) {
    MedianEstimate estimate;
    estimate.count = sorted.size();
    if (sorted.empty()) return estimate;
    estimate.median = MiddleOf(sorted);
    size_t k = MedianIntervalRank(sorted.size(), confidence, estimate.coverage);
    if (k == 0) return estimate;
    estimate.bounded = true;
    estimate.low = sorted[k - 1];
    estimate.high = sorted[sorted.size() - k];
    return estimate;
}

LogScale RobustLogScale(const std::vector<double>& figures) {
    LogScale scale;
    std::vector<double> logs;
    logs.reserve(figures.size());
    for (double figure : figures) {
        if (std::isfinite(figure) && figure > 0) logs.push_back(std::log(figure));
    }
    if (logs.empty()) return scale;
    scale.count = logs.size();
    scale.centre = SelectedMedian(logs);
    for (double& value : logs) value = std::fabs(value - scale.centre);
    scale.spread = MAD_TO_STANDARD_DEVIATION * SelectedMedian(logs);
    return scale;
}
