#pragma once
// Clock arithmetic the timed workloads share. Each workload still reads the
// clock at its own points and applies its own end test: those are part of what
// it measures.

#include "common/Common.h"

// The end of a run of whole seconds, formed in 64 bits.
inline INT64 EndTimeAfter(INT64 timerStart, int iTestDuration) {
    return timerStart + static_cast<INT64>(iTestDuration) * NSEC_PER_SEC;
}

// Fractional seconds between two clock readings.
inline double SecondsBetween(INT64 timerStart, INT64 timerStop) {
    return static_cast<double>(timerStop - timerStart) / 1e9;
}
