#pragma once
// The median of many figures with its distribution-free confidence
// interval, and the robust centre and spread of figures on a log scale:
// what a processor model's figures per kernel version are summed up by,
// and what a new result is held against.
//
// The interval of the median runs from the k-th smallest to the k-th
// largest figure, k the largest index with P(B <= k - 1) <= (1 -
// confidence) / 2 for B binomial(n, 1/2): the number of figures below the
// true median. It holds for any continuous distribution of the figures and
// needs no random numbers; below 6 figures there is no such k at 95% and no
// interval.

#include <cstddef>
#include <limits>
#include <vector>

#include "statistics/SampleComparison.h"

struct MedianEstimate {
    size_t count = 0;
    double median = std::numeric_limits<double>::quiet_NaN();
    bool bounded = false;  // false: too few figures for an interval at the confidence asked
    double low = std::numeric_limits<double>::quiet_NaN();
    double high = std::numeric_limits<double>::quiet_NaN();
    double coverage = 0;  // the interval's own confidence, at least the one asked
};

// Which order statistics bound the median's interval for `count` figures:
// the interval is the k-th smallest to the k-th largest (k from 1); 0 when
// there is no interval at this confidence. `coverage` is its own.
size_t MedianIntervalRank(size_t count, double confidence, double& coverage);

// The median and its interval of `sorted` (ascending; not checked). A
// confidence not strictly between 0 and 1 gives no interval.
MedianEstimate MedianOfSorted(const std::vector<double>& sorted, double confidence = DEFAULT_CONFIDENCE);

// The centre and spread of the logarithms of the positive figures (the
// others are not counted): the median, and the median absolute deviation
// from it times 1.4826, which is the standard deviation for normally
// spread figures. On the log scale, a result twice as fast as another is
// as far from it as one half as fast. Count 0 (and NaN) without positive figures.
struct LogScale {
    size_t count = 0;
    double centre = std::numeric_limits<double>::quiet_NaN();  // log of the median
    double spread = std::numeric_limits<double>::quiet_NaN();
};
LogScale RobustLogScale(const std::vector<double>& figures);
