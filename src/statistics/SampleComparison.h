#pragma once
// Whether two sets of per-iteration figures of one test differ by more than
// their noise. Sample A is the reference, B the one compared with it; which
// direction is better is the caller's business (for a figure where lower is
// better, compare (B, A) instead of (A, B)). Each sample holds 1 to
// MAX_SAMPLE_SIZE positive figures.
//
// What is given for two samples:
// - the ratio of their medians, B / A;
// - the Hodges-Lehmann estimate of the ratio with its exact distribution-free
//   confidence interval (95% by default). Both are taken on the logarithms
//   of the figures, so they are a ratio and an interval for the ratio: the
//   estimate is exp(median of all log b - log a), the interval runs from the
//   k-th smallest to the k-th largest of those differences, k the largest
//   index with P(U <= k - 1) <= (1 - confidence) / 2 under the distribution
//   of U for untied figures (exact up to MAX_EXACT_SAMPLE_SIZE figures a
//   sample, beyond by the normal approximation). This interval rather than
//   a bootstrap: it goes with the rank test below (for untied figures it
//   holds the ratios r for which that test, at the interval's own level,
//   would not reject A * r against B), it needs no random numbers, and its
//   coverage holds for any distribution of the figures even at 4 or 5
//   iterations, where a bootstrap resamples so few distinct sets that its
//   percentiles are too narrow. It is closed at both ends, so tied figures
//   do not make it cover less than stated. When the samples are too small
//   for the confidence asked (3 against 3 at 95%) there is no such k, and
//   the interval is the whole range: 0 to infinity.
// - a two-sided Mann-Whitney U test. U counts the pairs (a, b) with b > a,
//   a tie counting one half. With at most MAX_EXACT_SAMPLE_SIZE figures in
//   each sample the p-value is exact: the distribution of U over every way
//   of choosing which of the pooled figures are B's, the figures themselves
//   kept, so that with ties it is the distribution conditional on the
//   pattern of ties actually seen; p is the probability of a U at least as
//   far from m * n / 2 as the one observed. Beyond that size, the normal
//   approximation with the variance corrected for ties and a continuity
//   correction of one half. Samples that do not differ (the same figures,
//   or every figure equal) give p = 1.
//
// The exact distributions take the most time: in this build about 0.06 s
// for 50 against 50 untied figures on the 2-core development machine (twice
// that with ties, whose distribution is counted apart from the untied one
// the interval needs), a millisecond or less for 10 against 10.

#include <cstddef>
#include <limits>
#include <vector>

#include "common/Common.h"

// A sample is the runs of one test.
constexpr size_t MAX_SAMPLE_SIZE = MAX_TEST_ITERATIONS;
constexpr size_t MAX_EXACT_SAMPLE_SIZE = 50;
constexpr double DEFAULT_CONFIDENCE = 0.95;
// A difference is significant only below this p.
constexpr double SIGNIFICANCE_LEVEL = 0.05;

enum class SampleFault {
    None,
    Empty,            // a sample without figures (or a group without tests)
    TooMany,          // a sample of more than MAX_SAMPLE_SIZE figures
    NotPositive,      // a figure (or ratio, or bound) that is not a positive finite number
    BadConfidence,    // a confidence not strictly between 0 and 1
    EstimateOutside,  // a ratio outside its own interval
};

// A short text for the fault, for a message.
const char* SampleFaultText(SampleFault fault);

// A ratio and its interval: low <= ratio <= high, with low 0 and high
// infinity for a side that is not bounded.
struct RatioEstimate {
    double ratio = std::numeric_limits<double>::quiet_NaN();
    double low = 0;
    double high = std::numeric_limits<double>::infinity();
};

struct RankTest {
    double u = 0;  // of B: pairs with b > a, ties one half
    double p = 1;  // two-sided
    bool exact = true;
};

struct SampleComparison {
    SampleFault fault = SampleFault::None;                          // anything else: the rest is left at its defaults
    double medianRatio = std::numeric_limits<double>::quiet_NaN();  // median(B) / median(A)
    RatioEstimate shift;                                            // Hodges-Lehmann ratio of B to A and its interval
    double coverage = 1;  // the interval's own confidence: at least the one asked, 1 when unbounded
    RankTest test;
};

SampleComparison CompareSamples(const std::vector<double>& a, const std::vector<double>& b,
                                double confidence = DEFAULT_CONFIDENCE);

// The same two-sided Mann-Whitney U test for samples of any size (each
// positive and finite; not checked), by ranks: about (m + n) log(m + n)
// steps instead of m * n, and m + n for samples sorted already, for the
// many large samples of a model's history.
// The p-value is exact (given the ties seen) while m + n is at most
// MAX_EXACT_POOLED_RANK_SUM; beyond, the normal approximation with the tie
// correction and a continuity correction, as for large samples above. In
// the far tails, where a correction for many tests puts the level, that
// approximation gives the larger p: U's distribution has lighter tails than
// the normal one, so it errs towards "within the noise". p = 1 for an empty
// sample.
constexpr size_t MAX_EXACT_POOLED_RANK_SUM = 24;
RankTest RankSumTest(std::vector<double> a, std::vector<double> b);
RankTest RankSumTestOfSorted(const std::vector<double>& a, const std::vector<double>& b);  // both ascending

// Named apart from the evidence's Verdict (clean, noisy, ...): this one is
// about two sets of figures, not about how one run went.
enum class DifferenceVerdict { WithinNoise, Significant };

// Significant only when p < SIGNIFICANCE_LEVEL and the interval leaves out
// 1; a comparison with a fault is within the noise.
DifferenceVerdict JudgeDifference(const SampleComparison& comparison);

// The smallest two-sided p an exact test of m against n figures can give,
// reached only when the samples do not overlap at all: 2 / C(m + n, m), at
// most 1. 3 against 3: 0.1; 4 against 4: 0.0286; 5 against 5: 0.0079.
double SmallestExactP(size_t m, size_t n);

// The smallest n for which n against n figures can give p < alpha at all:
// 4 for 0.05, where only samples that do not overlap reach it (0.0286); at
// 5 against 5, two pairs out of order still give 0.032. 5 for 0.01.
size_t SmallestDetectableSize(double alpha = SIGNIFICANCE_LEVEL);

// The most pairs out of order (a figure of the higher sample below one of
// the lower) with which m against n untied figures still give an exact
// two-sided p < alpha; -1 when not even samples that do not overlap do.
// 3 against 3: -1; 4 against 4: 0; 5 against 5: 2 (p 0.032); 6 against 6: 5.
// Both sizes at most MAX_EXACT_SAMPLE_SIZE (beyond: -1).
long MostPairsOutOfOrder(size_t m, size_t n, double alpha = SIGNIFICANCE_LEVEL);

struct GroupRatio {
    SampleFault fault = SampleFault::None;
    RatioEstimate mean;  // geometric mean of the ratios and its interval
};

// The geometric mean of a group's per-test ratios with an interval made from
// the tests' own intervals (all at one confidence), not from a bootstrap over
// the tests: the tests of a group are different workloads whose ratios
// differ for real, so their spread is not the noise, and each test's noise
// is what its interval already measures. On the log scale each side of each
// test's interval is taken as that many standard errors of a normal
// estimate, and the tests as independent: the mean's side is the root sum of
// squares of the tests' sides divided by their count. An unbounded side of
// any test leaves that side of the mean unbounded.
GroupRatio GeometricMeanOfRatios(const std::vector<RatioEstimate>& tests);
