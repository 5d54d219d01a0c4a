/*
 * Measures integer arithmetic in millions of operations per second, at 32 and 64 bits side by
 * side. NEWIntegerMathTest supplies two arrays of random numbers, and RunIntegerMathLoop loads six
 * positions per pass, drives them through the basic and then the complex loops, and reads the
 * clock. The basic loops must come first, because they give the divisors of the complex loops
 * their nonzero values. Operations are added up from the loop counts, not counted one by one, so
 * the step lists and the formula at the end of the pass have to change together.
 */
#include "cpu/IntegerMath.h"

#include <sstream>

#include "cpu/TestData.h"
#include "cpu/Workloads.h"
#include "timing/PerformanceTimer.h"
#include "timing/WorkloadClock.h"

// The pass is written out step by step on local variables: without
// optimisation, a call or a reference here would be measured too.
//
// The arithmetic runs on unsigned variables of the two widths, so that its
// wrap-around is defined; the results are read back as signed numbers. The
// division is signed and truncates toward zero. Its divisor a ends every
// basic loop or'ed with 0x337, so it is never 0; its dividend has just been
// squared and a square is never the most negative value, so the one
// overflowing case (most negative / -1) cannot occur either.
IntegerMathLoopResult RunIntegerMathLoop(const int* testdata, const INT64* pi64testdata, int iTestDuration,
                                         size_t BufferInd) {
    // Set on the first call and shared by every later call in the process:
    // values in memory, read by every loop test as the workload describes,
    // not constants the compiler folds into the instructions.
    static size_t Baseloops = 1000;
    // Each count is derived from the one before, so the order of these lines matters: 1000 for
    // both basic loops, 500 for both complex ones.
    static size_t Basic32Loops = Baseloops;
    static size_t Basic64Loops = Basic32Loops;
    static size_t Complex32Loops = static_cast<size_t>(Baseloops * 0.5);
    static size_t Complex64Loops = Complex32Loops;

    // The endings _0 and _1 mark two value sets that go through the same steps and do not meet
    // until their results are added at the end of a pass.
    DWORD a32_0, b32_0, r32_0, a32_1, b32_1, r32_1;
    UINT64 a64_0, b64_0, r64_0, a64_1, b64_1, r64_1;
    INT64 Operations = 0;
    size_t counter = 0;
    INT64 timerStart = getTimeNSec();
    INT64 timerEndTime = EndTimeAfter(timerStart, iTestDuration);
    INT64 timerStop;
    do {
        // The caller's BufferInd must leave six readable elements, since the wrap-around comes
        // only after the first six reads. Negative numbers convert modulo the width: -1 becomes
        // 0xFFFFFFFF here and keeps its bits when read back as signed.
        a32_0 = testdata[BufferInd];
        a64_0 = pi64testdata[BufferInd];
        BufferInd++;
        b32_0 = testdata[BufferInd];
        b64_0 = pi64testdata[BufferInd];
        BufferInd++;
        r32_0 = testdata[BufferInd];
        r64_0 = pi64testdata[BufferInd];
        BufferInd++;
        a32_1 = testdata[BufferInd];
        a64_1 = pi64testdata[BufferInd];
        BufferInd++;
        b32_1 = testdata[BufferInd];
        b64_1 = pi64testdata[BufferInd];
        BufferInd++;
        r32_1 = testdata[BufferInd];
        r64_1 = pi64testdata[BufferInd];
        BufferInd++;
        // The next pass starts 6 positions on and never reads past the arrays.
        BufferInd = BufferInd % (TESTDATA_SIZE - 6);

        // Replaces only a zero that was loaded. After the first basic iteration the or with 0x1C9
        // keeps b nonzero by itself.
        if (b32_0 == 0) b32_0 = 1;
        if (b64_0 == 0) b64_0 = 1;
        if (b32_1 == 0) b32_1 = 1;
        if (b64_1 == 0) b64_1 = 1;

        // Each iteration renews a from r and b, then b from r and the new a, then r from the new a
        // and b. Every step needs the result of the one before, so reordering them changes the
        // values. That is 11 steps for each of three variables, 33 per value set.
        for (size_t i = 0; i < Basic32Loops; i++) {
            // With a = 5, b = 1 and r = 3 the steps give 8, 7, 0x700, 0, 3, 2, 3, 0xFFFFFFFC,
            // 0xFFFFFFFF, 0xFFFFFFFE and finally 0xFFFFFFFF, which the signed division later reads
            // as -1.
            a32_0 += r32_0;
            a32_0 -= b32_0;
            a32_0 <<= 8;
            a32_0 &= r32_0;
            a32_0 += r32_0;
            a32_0 -= b32_0;
            a32_0 ^= b32_0;
            a32_0 = ~a32_0;
            a32_0 += r32_0;
            a32_0 -= b32_0;
            // The lowest bit of 0x337 is set, so a is odd after every iteration. The constants for
            // b and r have that bit too.
            a32_0 |= 0x337;
            a32_1 += r32_1;
            a32_1 -= b32_1;
            a32_1 <<= 8;
            a32_1 &= r32_1;
            a32_1 += r32_1;
            a32_1 -= b32_1;
            a32_1 ^= b32_1;
            a32_1 = ~a32_1;
            a32_1 += r32_1;
            a32_1 -= b32_1;
            a32_1 |= 0x337;
            b32_0 += r32_0;
            b32_0 -= a32_0;
            b32_0 <<= 8;
            b32_0 &= r32_0;
            b32_0 += r32_0;
            b32_0 -= a32_0;
            b32_0 ^= a32_0;
            b32_0 = ~b32_0;
            b32_0 += r32_0;
            b32_0 -= a32_0;
            b32_0 |= 0x1C9;
            b32_1 += r32_1;
            b32_1 -= a32_1;
            b32_1 <<= 8;
            b32_1 &= r32_1;
            b32_1 += r32_1;
            b32_1 -= a32_1;
            b32_1 ^= a32_1;
            b32_1 = ~b32_1;
            b32_1 += r32_1;
            b32_1 -= a32_1;
            b32_1 |= 0x1C9;
            r32_0 += a32_0;
            r32_0 -= b32_0;
            r32_0 <<= 8;
            r32_0 &= a32_0;
            r32_0 += a32_0;
            r32_0 -= b32_0;
            r32_0 ^= b32_0;
            r32_0 = ~r32_0;
            r32_0 += a32_0;
            r32_0 -= b32_0;
            r32_0 |= 0x2A1;
            r32_1 += a32_1;
            r32_1 -= b32_1;
            r32_1 <<= 8;
            r32_1 &= a32_1;
            r32_1 += a32_1;
            r32_1 -= b32_1;
            r32_1 ^= b32_1;
            r32_1 = ~r32_1;
            r32_1 += a32_1;
            r32_1 -= b32_1;
            r32_1 |= 0x2A1;
        }
        // The same 33 steps per value set on 64-bit variables. The constants are positive, so they
        // set low bits only and leave the upper half alone.
        for (size_t i = 0; i < Basic64Loops; i++) {
            a64_0 += r64_0;
            a64_0 -= b64_0;
            a64_0 <<= 8;
            a64_0 &= r64_0;
            a64_0 += r64_0;
            a64_0 -= b64_0;
            a64_0 ^= b64_0;
            a64_0 = ~a64_0;
            a64_0 += r64_0;
            a64_0 -= b64_0;
            a64_0 |= 0x337;
            a64_1 += r64_1;
            a64_1 -= b64_1;
            a64_1 <<= 8;
            a64_1 &= r64_1;
            a64_1 += r64_1;
            a64_1 -= b64_1;
            a64_1 ^= b64_1;
            a64_1 = ~a64_1;
            a64_1 += r64_1;
            a64_1 -= b64_1;
            a64_1 |= 0x337;
            b64_0 += r64_0;
            b64_0 -= a64_0;
            b64_0 <<= 8;
            b64_0 &= r64_0;
            b64_0 += r64_0;
            b64_0 -= a64_0;
            b64_0 ^= a64_0;
            b64_0 = ~b64_0;
            b64_0 += r64_0;
            b64_0 -= a64_0;
            b64_0 |= 0x1C9;
            b64_1 += r64_1;
            b64_1 -= a64_1;
            b64_1 <<= 8;
            b64_1 &= r64_1;
            b64_1 += r64_1;
            b64_1 -= a64_1;
            b64_1 ^= a64_1;
            b64_1 = ~b64_1;
            b64_1 += r64_1;
            b64_1 -= a64_1;
            b64_1 |= 0x1C9;
            r64_0 += a64_0;
            r64_0 -= b64_0;
            r64_0 <<= 8;
            r64_0 &= a64_0;
            r64_0 += a64_0;
            r64_0 -= b64_0;
            r64_0 ^= b64_0;
            r64_0 = ~r64_0;
            r64_0 += a64_0;
            r64_0 -= b64_0;
            r64_0 |= 0x2A1;
            r64_1 += a64_1;
            r64_1 -= b64_1;
            r64_1 <<= 8;
            r64_1 &= a64_1;
            r64_1 += a64_1;
            r64_1 -= b64_1;
            r64_1 ^= b64_1;
            r64_1 = ~r64_1;
            r64_1 += a64_1;
            r64_1 -= b64_1;
            r64_1 |= 0x2A1;
        }
        // Only r changes here; a and b keep their values from the basic loop. All three are odd on
        // entry, and or'ing b in at the end makes r odd again even when the quotient is 0, so the
        // products never collapse to zero.
        for (size_t i = 0; i < Complex32Loops; i++) {
            r32_0 *= a32_0;
            r32_0 *= b32_0;
            r32_0 *= r32_0;
            // For a = -1, b = 457 and r = 1 the products are -1, -457 and 208849, and the quotient
            // is -208849. Without the casts, a would count as 4294967295 and the quotient would be
            // 0.
            r32_0 = static_cast<INT32>(r32_0) / static_cast<INT32>(a32_0);
            r32_0 |= b32_0;
            r32_1 *= a32_1;
            r32_1 *= b32_1;
            r32_1 *= r32_1;
            r32_1 = static_cast<INT32>(r32_1) / static_cast<INT32>(a32_1);
            r32_1 |= b32_1;
        }
        // The 64-bit counterpart, with the same five steps per value set: three multiplications, a
        // division and an or.
        for (size_t i = 0; i < Complex64Loops; i++) {
            r64_0 *= a64_0;
            r64_0 *= b64_0;
            r64_0 *= r64_0;
            r64_0 = static_cast<INT64>(r64_0) / static_cast<INT64>(a64_0);
            r64_0 |= b64_0;
            r64_1 *= a64_1;
            r64_1 *= b64_1;
            r64_1 *= r64_1;
            r64_1 = static_cast<INT64>(r64_1) / static_cast<INT64>(a64_1);
            r64_1 |= b64_1;
        }

        const INT64 scale = 2;  // the two value sets
        // One pass counts 2 * (33 * 2000 + 5 * 1000) = 142000 operations. Loads, zero checks and
        // loop control are not included.
        Operations += scale * (33 * static_cast<INT64>(Basic32Loops + Basic64Loops) +
                               5 * static_cast<INT64>(Complex32Loops + Complex64Loops));
        // The sums wrap as unsigned numbers and are then judged by sign, so a pass adds 0, 1 or 2.
        // This makes the counter depend on the results of all four loops.
        if (static_cast<INT64>(r64_0 + r64_1) > 0) counter++;
        if (static_cast<INT32>(r32_0 + r32_1) > 0) counter++;
        // Read after every full pass, so at least one pass runs and the time may be exceeded by up
        // to one pass.
        timerStop = getTimeNSec();
    } while (timerStop < timerEndTime);
    // The final r values and the next buffer position are returned along with the counts, so a run
    // on chosen arrays can be compared value by value.
    return IntegerMathLoopResult{static_cast<INT32>(r32_0),
                                 static_cast<INT32>(r32_1),
                                 static_cast<INT64>(r64_0),
                                 static_cast<INT64>(r64_1),
                                 BufferInd,
                                 Operations,
                                 counter,
                                 timerStart,
                                 timerStop};
}

// The division comes before the conversion to double, so only whole seconds count: 10400000000 ns
// give 10.
double IntegerLoopDuration(INT64 elapsedNanoseconds) { return static_cast<double>(elapsedNanoseconds / NSEC_PER_SEC); }

// 1420000000 operations in 10 seconds give 142. LoopDuration must not be 0.
double IntegerMathRate(INT64 Operations, double LoopDuration) {
    return static_cast<double>(Operations) / LoopDuration / 1000000;
}

// Returns 0 when either array could not be set up; the first is then released by its owner.
double NEWIntegerMathTest(int iTestDuration) {
    TestArray<int> testdata(SetUpRandomIntArray());
    if (!testdata) return 0;
    TestArray<INT64> pi64testdata(SetUpRandomInt64Array());
    if (!pi64testdata) return 0;

    IntegerMathLoopResult run = RunIntegerMathLoop(testdata.get(), pi64testdata.get(), iTestDuration, 0);
    // The arrays are freed once the loop has taken its last clock reading, so this does not enter
    // the rate.
    testdata.reset();
    pi64testdata.reset();

    double LoopDuration = IntegerLoopDuration(run.timerStop - run.timerStart);
    double MOpsSecond = IntegerMathRate(run.Operations, LoopDuration);
    // Writing the counter out gives the loop's results a use outside the loop.
    m_out << run.counter;
    std::ostringstream message;
    message << "INTEGER TEST: Time Elapsed = " << LoopDuration << ", Operations = " << run.Operations
            << ", MOps = " << MOpsSecond;
    Logger(message.str());
    return MOpsSecond;
}
