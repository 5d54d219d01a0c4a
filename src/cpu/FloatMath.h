#pragma once
// The floating-point math workload. Its timed loop runs on arrays passed in,
// so a run can be checked on chosen values.

#include "common/Common.h"

// What a run of the timed loop leaves: the two sums, the operations counted
// and the clock readings that bound it.
struct FloatMathLoopResult {
    float j_f;
    double j_d;
    INT64 num_operations;
    INT64 timerStart;
    INT64 timerStop;
};

// Runs the timed loop for at least iTestDuration seconds on arrays of
// TESTDATA_SIZE elements, in groups of 300 iterations between clock readings.
FloatMathLoopResult RunFloatMathLoop(const float* testdata, const double* pdtestdata, int iTestDuration);

// Millions of operations per second.
double FloatMathRate(INT64 num_operations, double LoopDuration);
