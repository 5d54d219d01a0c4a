#include "probes/SpeedProbeLoop.h"

#include "timing/PerformanceTimer.h"

namespace {

// Counted per pass: 22 integer steps of each width, 2 multiplications and a
// division of each width, and 8 floating-point steps.
const INT64 OPERATIONS_PER_PASS = 2 * 22 + 2 * 3 + 8;
// Passes between clock readings, so the loop stays arithmetic.
const int PASSES_PER_TIME_CHECK = 200;

}  // namespace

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
