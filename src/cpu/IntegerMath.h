#pragma once
// The integer math workload, split so one pass can be checked without the clock.

#include <cstddef>

#include "common/Common.h"

// One value set of a pass. The arithmetic runs on unsigned types so that its
// wrap-around is defined; the values are read back as signed numbers.
template <typename U>
struct IntegerValueSet {
    U a;
    U b;
    U r;
};

// The twelve variables of one pass: sets 0 and 1 in 32 and 64 bits.
struct IntegerPassValues {
    IntegerValueSet<DWORD> set32[2];
    IntegerValueSet<UINT64> set64[2];
};

// Operations one pass counts: 142,000 with the fixed loop counts.
INT64 IntegerOperationsPerPass();

// Loads a pass's values from position BufferInd of both arrays and moves
// BufferInd on to where the next pass starts.
IntegerPassValues LoadIntegerPass(const int* testdata, const INT64* pi64testdata, size_t& BufferInd);

// Runs the basic and complex loops of one pass on the loaded values.
void RunIntegerPass(IntegerPassValues& values);

// 0, 1 or 2: how many of the 64-bit and 32-bit result sums are positive.
size_t CountPositiveResults(const IntegerPassValues& values);

// This test has always reported its elapsed time cut to whole seconds.
double IntegerLoopDuration(INT64 elapsedNanoseconds);

// Millions of operations per second.
double IntegerMathRate(INT64 Operations, double LoopDuration);
