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

// An interval around a figure, and the confidence it was formed at.
struct ConfidenceInterval {
    double low;
    double high;
    double confidence;
};

// The mean's interval from Student's t over the figures' sample standard
// deviation; nothing for fewer than two figures.
std::optional<ConfidenceInterval> MeanInterval(const std::vector<double>& values, double confidence = 0.95);

// The median's distribution-free interval, from the order statistics alone:
// the k-th smallest to the k-th largest figure, k the largest rank with
// P(B <= k - 1) <= (1 - confidence) / 2 for B ~ Binomial(n, 1/2). It holds
// whatever the figures' distribution; nothing when there are too few for the
// confidence (fewer than 6 at 95%).
std::optional<ConfidenceInterval> MedianInterval(const std::vector<double>& values, double confidence = 0.95);

// How far the interval reaches from `centre` on its farther side, in
// percent of the centre: "±1.8%".
double ReachPercent(const ConfidenceInterval& interval, double centre);

// The t such that P(T <= t) = probability for Student's t with the given
// degrees of freedom (probability in (0, 1), degrees of freedom >= 1).
double StudentTQuantile(double probability, int degreesOfFreedom);
