#include "statistics/SampleComparison.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "statistics/Descriptive.h"
#include "statistics/RankDistribution.h"

namespace {

bool IsPositiveFigure(double figure) { return std::isfinite(figure) && figure > 0; }

SampleFault CheckSample(const std::vector<double>& figures) {
    if (figures.empty()) return SampleFault::Empty;
    if (figures.size() > MAX_SAMPLE_SIZE) return SampleFault::TooMany;
    if (!std::all_of(figures.begin(), figures.end(), IsPositiveFigure)) return SampleFault::NotPositive;
    return SampleFault::None;
}

SampleFault CheckInputs(const std::vector<double>& a, const std::vector<double>& b, double confidence) {
    if (!(confidence > 0 && confidence < 1)) return SampleFault::BadConfidence;
    SampleFault fault = CheckSample(a);
    return fault != SampleFault::None ? fault : CheckSample(b);
}

// The sizes of the groups of equal figures of both samples, lowest first.
std::vector<size_t> TieGroups(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> pooled = a;
    pooled.insert(pooled.end(), b.begin(), b.end());
    std::sort(pooled.begin(), pooled.end());
    std::vector<size_t> groups;
    for (size_t i = 0; i < pooled.size(); ++i) {
        if (i > 0 && pooled[i] == pooled[i - 1])
            ++groups.back();
        else
            groups.push_back(1);
    }
    return groups;
}

// Twice the pairs (a, b) with b > a, plus the pairs with b == a.
size_t TwiceU(const std::vector<double>& a, const std::vector<double>& b) {
    size_t twiceU = 0;
    for (double x : a)
        for (double y : b) twiceU += y > x ? 2 : y == x ? 1 : 0;
    return twiceU;
}

size_t Distance(size_t x, size_t y) { return x > y ? x - y : y - x; }

bool IsExactSize(size_t m, size_t n) { return m <= MAX_EXACT_SAMPLE_SIZE && n <= MAX_EXACT_SAMPLE_SIZE; }

// What the test and the interval both read. The distributions are counted
// for the smaller sample's U, which is m * n minus the other's: the same
// distances from the middle, half the work.
struct Ranking {
    size_t m = 0, n = 0;
    std::vector<size_t> ties;
    bool exact = false;
    std::vector<double> untied;  // frequencies of 2U for untied figures, for exact sizes
    std::vector<double> tied;    // the same given the ties seen (the same as untied without ties)
};

Ranking Rank(const std::vector<double>& a, const std::vector<double>& b) {
    Ranking ranking;
    ranking.m = a.size();
    ranking.n = b.size();
    ranking.ties = TieGroups(a, b);
    ranking.exact = IsExactSize(ranking.m, ranking.n);
    if (!ranking.exact) return ranking;
    size_t counted = std::min(ranking.m, ranking.n);
    ranking.untied = TwiceUFrequencies(std::vector<size_t>(ranking.m + ranking.n, 1), counted);
    bool tied = ranking.ties.size() < ranking.m + ranking.n;
    ranking.tied = tied ? TwiceUFrequencies(ranking.ties, counted) : ranking.untied;
    return ranking;
}

// The share of the choices of B's whose U is at least as far from its
// middle, m * n / 2, as the one observed.
double ExactP(const Ranking& ranking, size_t twiceU) {
    size_t middle = ranking.m * ranking.n;
    size_t observed = Distance(twiceU, middle);
    double asFar = 0;
    double all = 0;
    for (size_t w = 0; w < ranking.tied.size(); ++w) {
        all += ranking.tied[w];
        if (Distance(w, middle) >= observed) asFar += ranking.tied[w];
    }
    return std::min(1.0, asFar / all);
}

double NormalP(const Ranking& ranking, size_t twiceU) {
    double sigma = UStandardDeviation(ranking.ties, ranking.n);
    if (sigma == 0) return 1;
    double offset = std::fabs(0.5 * double(twiceU) - 0.5 * double(ranking.m * ranking.n));
    double z = std::max(0.0, offset - 0.5) / sigma;
    return std::min(1.0, 2 * NormalUpperTail(z));
}

RankTest MannWhitney(const std::vector<double>& a, const std::vector<double>& b, const Ranking& ranking) {
    RankTest test;
    size_t twiceU = TwiceU(a, b);
    test.u = 0.5 * double(twiceU);
    test.exact = ranking.exact;
    test.p = test.exact ? ExactP(ranking, twiceU) : NormalP(ranking, twiceU);
    return test;
}

// For k = 0 .. (mn + 1) / 2, P(U <= k - 1) for untied figures: exactly, or
// by the normal approximation with a continuity correction.
std::vector<double> UntiedLowerTail(const Ranking& ranking) {
    size_t mn = ranking.m * ranking.n;
    std::vector<double> tail((mn + 1) / 2 + 1, 0.0);
    if (ranking.exact) {
        double all = std::accumulate(ranking.untied.begin(), ranking.untied.end(), 0.0);
        for (size_t k = 1; k < tail.size(); ++k) tail[k] = tail[k - 1] + ranking.untied[2 * (k - 1)] / all;
    } else {
        double sigma = UStandardDeviation(std::vector<size_t>(ranking.m + ranking.n, 1), ranking.n);
        for (size_t k = 1; k < tail.size(); ++k)
            tail[k] = NormalUpperTail((0.5 * double(mn) - double(k) + 0.5) / sigma);
    }
    return tail;
}

// Which differences bound the interval: the largest k whose lower tail is
// within (1 - confidence) / 2 (a hair of tolerance keeps a tail that equals
// it in, as 3 against 3 at 90%), 0 when there is none.
size_t IntervalIndex(const std::vector<double>& lowerTail, double confidence) {
    double limit = (1 - confidence) / 2 * (1 + 1e-9);
    size_t k = 0;
    while (k + 1 < lowerTail.size() && lowerTail[k + 1] <= limit) ++k;
    return k;
}

// Every log b - log a, in ascending order.
std::vector<double> LogDifferences(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> differences;
    differences.reserve(a.size() * b.size());
    for (double x : a)
        for (double y : b) differences.push_back(std::log(y) - std::log(x));
    std::sort(differences.begin(), differences.end());
    return differences;
}

RatioEstimate HodgesLehmann(const std::vector<double>& differences, size_t k) {
    RatioEstimate estimate;
    estimate.ratio = std::exp(*Median(differences));
    if (k > 0) {
        estimate.low = std::exp(differences[k - 1]);
        estimate.high = std::exp(differences[differences.size() - k]);
    }
    return estimate;
}

SampleFault CheckEstimate(const RatioEstimate& estimate) {
    if (!IsPositiveFigure(estimate.ratio) || !(estimate.low >= 0) || !(estimate.high > 0))
        return SampleFault::NotPositive;
    if (estimate.low > estimate.ratio || estimate.ratio > estimate.high) return SampleFault::EstimateOutside;
    return SampleFault::None;
}

}  // namespace

const char* SampleFaultText(SampleFault fault) {
    switch (fault) {
    case SampleFault::None:
        return "no fault";
    case SampleFault::Empty:
        return "nothing to compare";
    case SampleFault::TooMany: {
        static const std::string tooMany = "more than " + std::to_string(MAX_SAMPLE_SIZE) + " figures";
        return tooMany.c_str();
    }
    case SampleFault::NotPositive:
        return "a figure that is not a positive number";
    case SampleFault::BadConfidence:
        return "a confidence that is not between 0 and 1";
    case SampleFault::EstimateOutside:
        return "a ratio outside its interval";
    }
    return "unknown fault";
}

SampleComparison CompareSamples(const std::vector<double>& a, const std::vector<double>& b, double confidence) {
    SampleComparison comparison;
    comparison.fault = CheckInputs(a, b, confidence);
    if (comparison.fault != SampleFault::None) return comparison;
    comparison.medianRatio = *Median(b) / *Median(a);
    Ranking ranking = Rank(a, b);
    std::vector<double> lowerTail = UntiedLowerTail(ranking);
    size_t k = IntervalIndex(lowerTail, confidence);
    comparison.shift = HodgesLehmann(LogDifferences(a, b), k);
    comparison.coverage = k > 0 ? 1 - 2 * lowerTail[k] : 1;
    comparison.test = MannWhitney(a, b, ranking);
    return comparison;
}

RankTest RankSumTestOfSorted(const std::vector<double>& a, const std::vector<double>& b) {
    RankTest test;
    if (a.empty() || b.empty()) return test;
    // The pooled figures in order, by merging: each group of equal figures
    // gets the mean of its ranks, B's summed (doubled, to stay whole).
    Ranking ranking;
    ranking.m = a.size();
    ranking.n = b.size();
    size_t i = 0, j = 0, ranked = 0, twiceRankSum = 0;
    while (i < a.size() || j < b.size()) {
        double value = j == b.size() || (i < a.size() && a[i] <= b[j]) ? a[i] : b[j];
        size_t inA = 0, inB = 0;
        for (; i < a.size() && a[i] == value; ++i) ++inA;
        for (; j < b.size() && b[j] == value; ++j) ++inB;
        // Ranks ranked + 1 .. ranked + inA + inB: their mean, doubled.
        twiceRankSum += inB * (2 * ranked + inA + inB + 1);
        ranked += inA + inB;
        ranking.ties.push_back(inA + inB);
    }
    size_t twiceU = twiceRankSum - ranking.n * (ranking.n + 1);
    test.u = 0.5 * double(twiceU);
    test.exact = ranking.m + ranking.n <= MAX_EXACT_POOLED_RANK_SUM;
    if (test.exact) {
        ranking.tied = TwiceUFrequencies(ranking.ties, std::min(ranking.m, ranking.n));
        test.p = ExactP(ranking, twiceU);
    } else {
        test.p = NormalP(ranking, twiceU);
    }
    return test;
}

RankTest RankSumTest(std::vector<double> a, std::vector<double> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return RankSumTestOfSorted(a, b);
}

DifferenceVerdict JudgeDifference(const SampleComparison& comparison) {
    bool excludesOne = comparison.shift.low > 1 || comparison.shift.high < 1;
    bool significant = comparison.fault == SampleFault::None && comparison.test.p < SIGNIFICANCE_LEVEL && excludesOne;
    return significant ? DifferenceVerdict::Significant : DifferenceVerdict::WithinNoise;
}

double SmallestExactP(size_t m, size_t n) {
    double choices = 1;  // C(m + n, n), built up as C(m + i, i)
    for (size_t i = 1; i <= n; ++i) choices = choices * double(m + i) / double(i);
    return std::min(1.0, 2 / choices);
}

size_t SmallestDetectableSize(double alpha) {
    for (size_t n = 1; n <= MAX_SAMPLE_SIZE; ++n)
        if (SmallestExactP(n, n) < alpha) return n;
    return 0;
}

long MostPairsOutOfOrder(size_t m, size_t n, double alpha) {
    if (m == 0 || n == 0 || !IsExactSize(m, n)) return -1;
    // Untied figures: the distribution of 2U is symmetric about m * n, and
    // the p of k pairs out of order is the share as far from the middle.
    std::vector<double> frequencies = TwiceUFrequencies(std::vector<size_t>(m + n, 1), std::min(m, n));
    double all = std::accumulate(frequencies.begin(), frequencies.end(), 0.0);
    size_t middle = m * n;
    long most = -1;
    for (size_t k = 0; 2 * k < middle; ++k) {
        double asFar = 0;
        for (size_t w = 0; w < frequencies.size(); ++w)
            if (Distance(w, middle) >= middle - 2 * k) asFar += frequencies[w];
        if (!(asFar / all < alpha)) break;
        most = long(k);
    }
    return most;
}

GroupRatio GeometricMeanOfRatios(const std::vector<RatioEstimate>& tests) {
    GroupRatio group;
    if (tests.empty()) group.fault = SampleFault::Empty;
    for (const RatioEstimate& test : tests)
        if (group.fault == SampleFault::None) group.fault = CheckEstimate(test);
    if (group.fault != SampleFault::None) return group;
    double count = double(tests.size());
    double logSum = 0, lowSquares = 0, highSquares = 0;
    for (const RatioEstimate& test : tests) {
        double logRatio = std::log(test.ratio);
        logSum += logRatio;
        lowSquares += std::pow(logRatio - std::log(test.low), 2);
        highSquares += std::pow(std::log(test.high) - logRatio, 2);
    }
    double logMean = logSum / count;
    group.mean.ratio = std::exp(logMean);
    group.mean.low = std::exp(logMean - std::sqrt(lowSquares) / count);
    group.mean.high = std::exp(logMean + std::sqrt(highSquares) / count);
    return group;
}
