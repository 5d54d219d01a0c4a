#pragma once
// The clock a processor actually ran at, measured by the parent process
// with a few milliseconds of dependent additions (one cycle each) while no
// worker runs: a cross-check of the reported frequency, and the only clock
// reading a virtual machine offers.

#include <cstdint>

// Spinning this long first lets an on-demand governor raise the clock.
const int64_t EFFECTIVE_CLOCK_WARM_UP_NS = 3000000;

// Megahertz, the best of several short timings after a warm-up of
// `warmUpNs` (none is needed on a processor a worker keeps busy).
double MeasureEffectiveClockMHz(int64_t warmUpNs = EFFECTIVE_CLOCK_WARM_UP_NS);
