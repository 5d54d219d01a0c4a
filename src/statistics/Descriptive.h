#pragma once
// How a few figures lie: their median, and how well they agree (range and
// coefficient of variation). Every count of runs, probe timings and bench
// repetitions is summarised with these.

#include <optional>
#include <vector>

// The middle figure, or the mean of the two middle ones of an even count;
// nothing for no figures.
std::optional<double> Median(std::vector<double> figures);

struct Spread {
    double median;
    double minimum;
    double maximum;
    double cvPercent;  // sample standard deviation / mean, in percent
};

// Nothing for fewer than two values.
std::optional<Spread> SpreadOf(std::vector<double> values);

// A distribution-free interval for the median of what the figures were
// drawn from: from the k-th smallest to the k-th largest figure, k the
// largest with P(B <= k - 1) <= (1 - confidence) / 2 for B binomial with n
// trials of one half, whatever the figures' distribution. Too few figures
// for the confidence asked (five or fewer at 95%) give the whole range of
// the figures with the lower confidence that range has (1 - 2^(1 - n): 94%
// for five, 75% for three, none for one); `coverage` always says which.
struct MedianInterval {
    double low;
    double high;
    double coverage;
};
// Nothing for no figures.
std::optional<MedianInterval> MedianIntervalOf(std::vector<double> figures, double confidence = 0.95);

// Sample standard deviation over the mean's magnitude, in percent; 0 when
// the mean is 0, nothing for fewer than two values.
std::optional<double> CoefficientOfVariationPercent(const std::vector<double>& values);
