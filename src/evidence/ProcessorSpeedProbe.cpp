#include "evidence/ProcessorSpeedProbe.h"

#include <algorithm>

#include "common/Common.h"
#include "common/Median.h"
#include "evidence/PinnedChild.h"
#include "timing/PerformanceTimer.h"

namespace {

// Counted per pass: 22 integer steps of each width, 2 multiplications and a
// division of each width, and 8 floating-point steps.
const INT64 OPERATIONS_PER_PASS = 2 * 22 + 2 * 3 + 8;
// Passes between clock readings, so the loop stays arithmetic.
const int PASSES_PER_TIME_CHECK = 200;

// Runs the loop for one timing and returns its operations. The loop is
// written the way the processor tests write theirs, step by step on local
// variables, which an unoptimised build keeps in memory; each step needs the
// one before it; and it reads the clock they read.
INT64 RunProbeLoop(int64_t timingNs) {
    DWORD a32 = 0x2468ace1, b32 = 0x13579bdf, r32 = 0x0f1e2d3c;
    UINT64 a64 = 0x0123456789abcdefULL, b64 = 0x7edcba9876543210ULL, r64 = 0x5a5a5a5aa5a5a5a5ULL;
    double x = 1.5, y = 1.0000001;
    INT64 operations = 0;
    int trigger = PASSES_PER_TIME_CHECK;
    INT64 timerStart = getTimeNSec();
    INT64 timerEnd = timerStart + timingNs;
    INT64 timerStop;
    for (;;) {
        a32 += r32;
        a32 -= b32;
        a32 <<= 3;
        a32 ^= b32;
        a32 = ~a32;
        a32 |= 0x337;
        b32 += a32;
        b32 -= r32;
        b32 &= a32;
        b32 ^= r32;
        b32 |= 0x1c9;
        r32 += a32;
        r32 -= b32;
        r32 <<= 5;
        r32 ^= a32;
        r32 = ~r32;
        r32 |= 0x2a1;
        a32 += b32;
        a32 ^= r32;
        b32 += r32;
        r32 += a32;
        a32 |= 0x337;
        a64 += r64;
        a64 -= b64;
        a64 <<= 3;
        a64 ^= b64;
        a64 = ~a64;
        a64 |= 0x337;
        b64 += a64;
        b64 -= r64;
        b64 &= a64;
        b64 ^= r64;
        b64 |= 0x1c9;
        r64 += a64;
        r64 -= b64;
        r64 <<= 5;
        r64 ^= a64;
        r64 = ~r64;
        r64 |= 0x2a1;
        a64 += b64;
        a64 ^= r64;
        b64 += r64;
        r64 += a64;
        a64 |= 0x337;
        // The divisors were just or'ed with 0x337: never 0.
        r32 *= a32;
        r32 *= b32;
        r32 /= a32;
        r64 *= a64;
        r64 *= b64;
        r64 /= a64;
        x += y;
        x *= y;
        x -= y;
        x /= y;
        x += y;
        x *= y;
        x -= y;
        x /= y;
        operations += OPERATIONS_PER_PASS;
        if (--trigger == 0) {
            trigger = PASSES_PER_TIME_CHECK;
            timerStop = getTimeNSec();
            if (timerStop >= timerEnd) break;
        }
    }
    // The values leave the loop so that it computed something.
    m_out << r32 << r64 << x;
    return operations;
}

// The timings in million operations a second of the child's processor
// time, then the share of their wall time it ran.
std::vector<double> TimeProbeRepeatedly(const SpeedProbeSettings& settings) {
    RunProbeLoop(settings.timingNs / 2);
    std::vector<double> figures;
    SpanTimes all;
    for (int i = 0; i < settings.repetitions; i++) {
        SpanClock clock;
        INT64 operations = RunProbeLoop(settings.timingNs);
        SpanTimes span = clock.Elapsed();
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
        if (speed.medianMops) medians[speed.cpu] = *speed.medianMops;
    }
    return medians;
}
