#include "probes/EffectiveClock.h"

#include <cstdint>

#include "probes/ClockLoop.h"
#include "timing/PerformanceTimer.h"

namespace {

// 2000 rounds of 100 additions: 0.1 ms at 2 GHz, 0.4 ms at 500 MHz.
const uint32_t ROUNDS_PER_TIMING = 2000;
const int TIMINGS = 8;

}  // namespace

double MeasureEffectiveClockMHz(int64_t warmUpNs) {
    int64_t warmUntil = getTimeNSec() + warmUpNs;
    while (getTimeNSec() < warmUntil) ombrix_dependent_adds(ROUNDS_PER_TIMING);
    // The shortest timing is the one least disturbed by interrupts.
    int64_t shortestNs = 0;
    for (int i = 0; i < TIMINGS; i++) {
        int64_t start = getTimeNSec();
        ombrix_dependent_adds(ROUNDS_PER_TIMING);
        int64_t elapsed = getTimeNSec() - start;
        if (elapsed > 0 && (shortestNs == 0 || elapsed < shortestNs)) shortestNs = elapsed;
    }
    if (shortestNs == 0) return 0;
    double cycles = static_cast<double>(ROUNDS_PER_TIMING) * CLOCK_LOOP_ADDS_PER_ROUND;
    return cycles * 1000.0 / static_cast<double>(shortestNs);
}
