/*
 * Times a loop several times in a pinned child and reduces the timings to one median per
 * processor. The child returns a flat list of figures, the timings first and the run share last,
 * and ProbeProcessorSpeed takes it apart in that order, so both ends must change together. A child
 * without figures leaves a speed that carries only its processor and the problem.
 */
#include "probes/ProcessorSpeedProbe.h"

#include <algorithm>

#include "common/Common.h"
#include "statistics/Descriptive.h"
#include "probes/PinnedChild.h"
#include "probes/SpeedProbeLoop.h"
#include "timing/PerformanceTimer.h"

namespace {

// The timings in million operations a second of the child's processor
// time, then the share of their wall time it ran.
std::vector<double> TimeProbeRepeatedly(const SpeedProbeSettings& settings) {
    // The warm-up's count is dropped and no SpanClock covers it, so it enters neither the timings
    // nor the share.
    RunProbeLoop(settings.timingNs / 2);
    std::vector<double> figures;
    SpanTimes all;
    for (int i = 0; i < settings.repetitions; i++) {
        SpanClock clock;
        INT64 operations = RunProbeLoop(settings.timingNs);
        SpanTimes span = clock.Elapsed();
        // Operations per nanosecond times 1000 are millions a second: 50000000 operations in
        // 10000000 ns give 5000. The floor of 1 ns keeps the divisor above zero.
        figures.push_back(static_cast<double>(operations) * 1000.0 /
                          static_cast<double>(std::max<int64_t>(span.runNs, 1)));
        all += span;
    }
    figures.push_back(all.SharePercent());
    return figures;
}

}  // namespace

ProcessorSpeed ProbeProcessorSpeed(int cpu, const SpeedProbeSettings& settings) {
    ChildFigures answer = RunPinnedChild(
        cpu, [&settings]() { return TimeProbeRepeatedly(settings); }, settings.deadlineNs);
    ProcessorSpeed speed;
    speed.cpu = cpu;
    speed.problem = answer.problem;
    if (answer.figures.empty()) return speed;
    speed.runSharePercent = answer.figures.back();
    // Five repetitions come back as six figures, of which the first five are timings.
    speed.timingsMops.assign(answer.figures.begin(), answer.figures.end() - 1);
    speed.medianMops = Median(speed.timingsMops);
    return speed;
}

std::vector<ProcessorSpeed> ProbeProcessorSpeeds(const CpuNumbers& cpus, const SpeedProbeSettings& settings) {
    std::vector<ProcessorSpeed> speeds;
    for (int cpu : cpus) speeds.push_back(ProbeProcessorSpeed(cpu, settings));
    return speeds;
}

ProcessorSpeeds MedianSpeeds(const std::vector<ProcessorSpeed>& speeds) {
    ProcessorSpeeds medians;
    for (const ProcessorSpeed& speed : speeds) {
        // A processor without a median is left out of the map, not entered as zero.
        if (speed.medianMops) medians[speed.cpu] = *speed.medianMops;
    }
    return medians;
}
