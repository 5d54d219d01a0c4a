#pragma once
// The clock a processor actually ran at, measured by the parent process
// with a few milliseconds of dependent additions (one cycle each) while no
// worker runs: a cross-check of the reported frequency, and the only clock
// reading a virtual machine offers.

// Megahertz, the best of several short timings after a short warm-up.
double MeasureEffectiveClockMHz();
