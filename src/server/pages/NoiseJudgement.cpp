#include "server/pages/NoiseJudgement.h"

#include "statistics/SampleComparison.h"

NoiseCall DifferenceAgainstNoise(const std::vector<double>& reference, const std::vector<double>& compared) {
    if (reference.size() < MIN_NOISE_RUNS || compared.size() < MIN_NOISE_RUNS) return NoiseCall::Unknown;
    // 3 runs against 3 (or 4) can never give a p below the level: "within
    // the noise" would then only say that the runs were few.
    if (SmallestExactP(reference.size(), compared.size()) >= SIGNIFICANCE_LEVEL) return NoiseCall::Unknown;
    SampleComparison comparison = CompareSamples(reference, compared);
    if (comparison.fault != SampleFault::None) return NoiseCall::Unknown;
    // The verdict's type is named through the call, whatever the statistics name it.
    using DifferenceVerdict = decltype(JudgeDifference(comparison));
    return JudgeDifference(comparison) == DifferenceVerdict::Significant ? NoiseCall::Beyond : NoiseCall::WithinNoise;
}
