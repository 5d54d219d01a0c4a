#pragma once
// The integer math workload. Its timed loop runs on arrays passed in, from a
// chosen read position, so a run can be checked without the driver around it.

#include <cstddef>

#include "common/Common.h"

// What a run of the timed loop leaves: the results of its last pass, the read
// position the next pass would start at, the counts and the clock readings
// that bound it.
struct IntegerMathLoopResult {
    INT32 r32_0;
    INT32 r32_1;
    INT64 r64_0;
    INT64 r64_1;
    size_t BufferInd;
    INT64 Operations;
    size_t counter;
    INT64 timerStart;
    INT64 timerStop;
};

// Runs whole passes from read position BufferInd until iTestDuration seconds
// have gone by; with 0 seconds, exactly one pass. The arrays hold
// TESTDATA_SIZE elements.
IntegerMathLoopResult RunIntegerMathLoop(const int* testdata, const INT64* pi64testdata, int iTestDuration,
                                         size_t BufferInd);

// This test has always reported its elapsed time cut to whole seconds.
double IntegerLoopDuration(INT64 elapsedNanoseconds);

// Millions of operations per second.
double IntegerMathRate(INT64 Operations, double LoopDuration);
