/*
 * Summarises small sets of figures and puts confidence intervals around their centre. The mean's
 * interval scales the standard error by a Student t quantile, which is found by bisecting a
 * distribution function built on the incomplete beta function. The median's interval sorts a copy
 * and leaves the choice of order statistics to MedianOfSorted. No state is shared, and too few
 * figures give an empty optional.
 */
#include "statistics/Descriptive.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "statistics/MedianInterval.h"

std::optional<double> Median(std::vector<double> figures) {
    if (figures.empty()) return std::nullopt;
    std::sort(figures.begin(), figures.end());
    size_t middle = figures.size() / 2;
    // For 1, 2, 3, 10 middle is 2, so the result is (2 + 3) / 2 = 2.5.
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
    // The size check above guarantees a value here, and in Median below.
    double cv = *CoefficientOfVariationPercent(values);
    auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    // Median sorts its own copy, so the lowest and highest iterators still point at the right
    // elements.
    return Spread{*Median(values), *lowest, *highest, cv};
}

namespace {

// The regularized incomplete beta function I_x(a, b), by its continued
// fraction (modified Lentz), turned around where that converges faster.
double ContinuedFraction(double a, double b, double x) {
    // A denominator closer to zero than this is replaced by it, which keeps the following division
    // finite.
    const double tiny = 1e-300;
    const double epsilon = 1e-15;
    double c = 1.0;
    double d = 1.0 - (a + b) * x / (a + 1.0);
    if (std::fabs(d) < tiny) d = tiny;
    d = 1.0 / d;
    double result = d;
    for (int m = 1; m <= 500; m++) {
        double twoM = 2.0 * m;
        // Each round applies two terms of the fraction, this one and the odd one below, updating d
        // and c both times.
        double even = m * (b - m) * x / ((a + twoM - 1.0) * (a + twoM));
        d = 1.0 + even * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1.0 + even / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        result *= d * c;
        double odd = -(a + m) * (a + b + m) * x / ((a + twoM) * (a + twoM + 1.0));
        d = 1.0 + odd * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1.0 + odd / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        double step = d * c;
        result *= step;
        // A factor this close to 1 no longer changes the result; otherwise the loop ends after 500
        // rounds.
        if (std::fabs(step - 1.0) < epsilon) break;
    }
    return result;
}

double RegularizedIncompleteBeta(double a, double b, double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    // Worked out in logarithms because the gamma function itself overflows for large arguments;
    // the returns above keep log(0) out.
    double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) +
                            b * std::log(1.0 - x));
    if (x < (a + 1.0) / (a + b + 2.0)) return front * ContinuedFraction(a, b, x) / a;
    // Uses the symmetry I_x(a, b) = 1 - I_(1-x)(b, a).
    return 1.0 - front * ContinuedFraction(b, a, 1.0 - x) / b;
}

// P(T <= t) for Student's t with `df` degrees of freedom.
double StudentTDistribution(double t, int df) {
    // The beta function gives both tails together, hence the half. At t = 0 its argument is 1 and
    // the tail is 0.5.
    double tail = 0.5 * RegularizedIncompleteBeta(df / 2.0, 0.5, df / (df + t * t));
    return t >= 0 ? 1.0 - tail : tail;
}

}  // namespace

double StudentTQuantile(double probability, int degreesOfFreedom) {
    if (probability == 0.5) return 0;
    double low = -1e6;
    double high = 1e6;
    // Bisection: the distribution is monotonic, and a hundred halvings of a
    // range of two million leave less than 1e-23.
    for (int i = 0; i < 100; i++) {
        double middle = (low + high) / 2;
        if (StudentTDistribution(middle, degreesOfFreedom) < probability) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return (low + high) / 2;
}

std::optional<ConfidenceInterval> MeanInterval(const std::vector<double>& values, double confidence) {
    if (values.size() < 2) return std::nullopt;
    size_t n = values.size();
    double mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(n);
    double squares = 0;
    for (double value : values) squares += (value - mean) * (value - mean);
    double standardError = std::sqrt(squares / static_cast<double>(n - 1) / static_cast<double>(n));
    // Two-sided: 95% confidence leaves 2.5% in each tail, so the 0.975 quantile is taken. Figures
    // 1 and 3 have mean 2 and standard error 1, and t is about 12.7 at one degree of freedom,
    // giving roughly -10.7 to 14.7.
    double t = StudentTQuantile(1.0 - (1.0 - confidence) / 2.0, static_cast<int>(n - 1));
    return ConfidenceInterval{mean - t * standardError, mean + t * standardError, confidence};
}

std::optional<ConfidenceInterval> MedianInterval(const std::vector<double>& values, double confidence) {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    MedianEstimate estimate = MedianOfSorted(sorted, confidence);
    if (!estimate.bounded) return std::nullopt;
    // Carries the coverage reached, not the confidence asked for: six figures at 95% run from
    // smallest to largest with 1 - 2/64, about 96.9%.
    return ConfidenceInterval{estimate.low, estimate.high, estimate.coverage};
}

double ReachPercent(const ConfidenceInterval& interval, double centre) {
    if (centre == 0) return 0;
    // For 98 to 103 around 100 the farther side is 3, so the reach is 3%.
    double reach = std::max(centre - interval.low, interval.high - centre);
    return 100.0 * reach / std::fabs(centre);
}
