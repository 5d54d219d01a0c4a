#pragma once
// Clock arithmetic of the timed workloads, used before and after their
// timed loops, never inside them. Each workload still reads the clock at its
// own points and applies its own end test: those are part of what it
// measures. The three ways of forming an end time differ in their rounding,
// and each workload keeps the one its figures have always been formed with.

#include "common/Common.h"

// The end of a run of whole seconds, formed in 64-bit integers.
inline INT64 EndTimeAfter(INT64 timerStart, int iTestDuration) {
    return timerStart + static_cast<INT64>(iTestDuration) * NSEC_PER_SEC;
}

// The end of a run of fractional seconds, the sum formed in double precision
// and truncated to whole nanoseconds.
inline INT64 EndTimeSummedInDouble(INT64 timerStart, double seconds) {
    return static_cast<INT64>(static_cast<double>(timerStart) + seconds * 1e9);
}

// The end of a run of fractional seconds: the span truncated to whole
// nanoseconds, then added in 64-bit integers.
inline INT64 EndTimeAfterTruncatedSpan(INT64 timerStart, double seconds) {
    return timerStart + static_cast<INT64>(seconds * 1e9);
}

// Fractional seconds of a span of nanoseconds.
inline double NanosecondsToSeconds(INT64 nanoseconds) { return static_cast<double>(nanoseconds) / 1e9; }

// Fractional seconds between two clock readings.
inline double SecondsBetween(INT64 timerStart, INT64 timerStop) { return NanosecondsToSeconds(timerStop - timerStart); }
