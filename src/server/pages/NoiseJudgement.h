#pragma once
// Whether two results' runs of one test differ by more than their noise,
// from their iterations (statistics/SampleComparison: the rank test and
// the Hodges-Lehmann interval). Apart from the pages that show it, so that
// the statistics' own names stay out of the pages that use the evidence's.

#include <cstddef>
#include <vector>

// Each result needs at least this many runs of a test for a judgement.
const size_t MIN_NOISE_RUNS = 3;

enum class NoiseCall {
    Unknown,      // too few runs (or too few for the test to ever find a difference), or figures that are not ones
    WithinNoise,  // "≈"
    Beyond,       // the difference is larger than the runs' noise
};

NoiseCall DifferenceAgainstNoise(const std::vector<double>& reference, const std::vector<double>& compared);
