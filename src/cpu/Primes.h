#pragma once
// The prime numbers workload. Its timed loop takes the limit, so the sieve can
// be checked on smaller tables.

#include "common/Common.h"

// What a run of the timed loop leaves.
struct SieveLoopResult {
    bool allocated;     // false: the bit table could not be had, nothing ran
    int Loops;          // completed passes
    int PrimesPerLoop;  // true entries after the last pass
    INT64 timerStart;
    INT64 timerStop;
};

// Runs whole passes of the sieve of Atkin over 0 .. limit until iTestDuration
// seconds have gone by (with 0 seconds, exactly one pass), then counts the
// table once.
SieveLoopResult RunSieveOfAtkinLoop(INT64 limit, int iTestDuration);

// Primes found per second over all passes.
double PrimesRate(int PrimesPerLoop, int Loops, double timeElapsed);
