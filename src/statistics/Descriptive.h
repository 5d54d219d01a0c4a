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

// Sample standard deviation over the mean's magnitude, in percent; 0 when
// the mean is 0, nothing for fewer than two values.
std::optional<double> CoefficientOfVariationPercent(const std::vector<double>& values);
