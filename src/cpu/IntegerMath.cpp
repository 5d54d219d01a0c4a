#include "cpu/IntegerMath.h"

#include <sstream>
#include <type_traits>

#include "cpu/TestData.h"
#include "timing/WorkloadClock.h"
#include "cpu/Workloads.h"
#include "timing/PerformanceTimer.h"

namespace {

struct IntegerLoopCounts {
    size_t Basic32Loops;
    size_t Basic64Loops;
    size_t Complex32Loops;
    size_t Complex64Loops;
};

const int VALUES_PER_PASS = 6;
const INT64 VALUE_SETS = 2;
const INT64 BASIC_OPERATIONS = 33;  // three transformations of 11 steps
const INT64 COMPLEX_OPERATIONS = 5;

// Set on the first call and shared by every later call in the process.
const IntegerLoopCounts& LoopCounts() {
    static const size_t Baseloops = 1000;
    static const size_t Complex32Loops = static_cast<size_t>(Baseloops * 0.5);
    static const IntegerLoopCounts counts = {Baseloops, Baseloops, Complex32Loops, Complex32Loops};
    return counts;
}

template <typename U>
void BasicTransform(U& x, U p, U q, U k) {
    x += p;
    x -= q;
    x <<= 8;
    x &= p;
    x += p;
    x -= q;
    x ^= q;
    x = ~x;
    x += p;
    x -= q;
    x |= k;
}

template <typename U>
void BasicLoop(IntegerValueSet<U>& set0, IntegerValueSet<U>& set1, size_t loops) {
    for (size_t i = 0; i < loops; ++i) {
        BasicTransform(set0.a, set0.r, set0.b, U(0x337));
        BasicTransform(set1.a, set1.r, set1.b, U(0x337));
        BasicTransform(set0.b, set0.r, set0.a, U(0x1C9));
        BasicTransform(set1.b, set1.r, set1.a, U(0x1C9));
        BasicTransform(set0.r, set0.a, set0.b, U(0x2A1));
        BasicTransform(set1.r, set1.a, set1.b, U(0x2A1));
    }
}

// The division is signed and truncates toward zero. Its divisor a ends every
// basic loop or'ed with 0x337, so it is never 0; its dividend has just been
// squared and a square is never the most negative value, so the one
// overflowing case (most negative / -1) cannot occur either.
template <typename U>
void ComplexTransform(IntegerValueSet<U>& set) {
    typedef typename std::make_signed<U>::type S;
    set.r *= set.a;
    set.r *= set.b;
    set.r *= set.r;
    set.r = static_cast<U>(static_cast<S>(set.r) / static_cast<S>(set.a));
    set.r |= set.b;
}

template <typename U>
void ComplexLoop(IntegerValueSet<U>& set0, IntegerValueSet<U>& set1, size_t loops) {
    for (size_t i = 0; i < loops; ++i) {
        ComplexTransform(set0);
        ComplexTransform(set1);
    }
}

template <typename U>
void ReplaceZeroOperandB(IntegerValueSet<U>& set) {
    if (set.b == 0) set.b = 1;
}

}  // namespace

INT64 IntegerOperationsPerPass() {
    const IntegerLoopCounts& loops = LoopCounts();
    return VALUE_SETS * (BASIC_OPERATIONS * static_cast<INT64>(loops.Basic32Loops + loops.Basic64Loops) +
                         COMPLEX_OPERATIONS * static_cast<INT64>(loops.Complex32Loops + loops.Complex64Loops));
}

IntegerPassValues LoadIntegerPass(const int* testdata, const INT64* pi64testdata, size_t& BufferInd) {
    IntegerPassValues values;
    DWORD* targets32[VALUES_PER_PASS] = {&values.set32[0].a, &values.set32[0].b, &values.set32[0].r,
                                         &values.set32[1].a, &values.set32[1].b, &values.set32[1].r};
    UINT64* targets64[VALUES_PER_PASS] = {&values.set64[0].a, &values.set64[0].b, &values.set64[0].r,
                                          &values.set64[1].a, &values.set64[1].b, &values.set64[1].r};
    for (int i = 0; i < VALUES_PER_PASS; ++i) {
        *targets32[i] = static_cast<DWORD>(testdata[BufferInd]);
        *targets64[i] = static_cast<UINT64>(pi64testdata[BufferInd]);
        ++BufferInd;
    }
    // Keeps the next pass's six reads inside the arrays.
    BufferInd = BufferInd % (TESTDATA_SIZE - VALUES_PER_PASS);
    for (int set = 0; set < 2; ++set) {
        ReplaceZeroOperandB(values.set32[set]);
        ReplaceZeroOperandB(values.set64[set]);
    }
    return values;
}

void RunIntegerPass(IntegerPassValues& values) {
    const IntegerLoopCounts& loops = LoopCounts();
    BasicLoop(values.set32[0], values.set32[1], loops.Basic32Loops);
    BasicLoop(values.set64[0], values.set64[1], loops.Basic64Loops);
    ComplexLoop(values.set32[0], values.set32[1], loops.Complex32Loops);
    ComplexLoop(values.set64[0], values.set64[1], loops.Complex64Loops);
}

size_t CountPositiveResults(const IntegerPassValues& values) {
    size_t positive = 0;
    if (static_cast<INT64>(values.set64[0].r + values.set64[1].r) > 0) ++positive;
    if (static_cast<INT32>(values.set32[0].r + values.set32[1].r) > 0) ++positive;
    return positive;
}

double IntegerLoopDuration(INT64 elapsedNanoseconds) { return static_cast<double>(elapsedNanoseconds / NSEC_PER_SEC); }

double IntegerMathRate(INT64 Operations, double LoopDuration) {
    return static_cast<double>(Operations) / LoopDuration / 1000000;
}

double NEWIntegerMathTest(int iTestDuration) {
    size_t BufferInd = 0;
    INT64 Operations = 0;
    size_t counter = 0;
    TestArray<int> testdata(SetUpRandomIntArray());
    if (!testdata) return 0;
    TestArray<INT64> pi64testdata(SetUpRandomInt64Array());
    if (!pi64testdata) return 0;

    INT64 timerStart = getTimeNSec();
    INT64 timerEndTime = EndTimeAfter(timerStart, iTestDuration);
    INT64 timerStop;
    do {
        IntegerPassValues values = LoadIntegerPass(testdata.get(), pi64testdata.get(), BufferInd);
        RunIntegerPass(values);
        Operations += IntegerOperationsPerPass();
        counter += CountPositiveResults(values);
        timerStop = getTimeNSec();
    } while (timerStop < timerEndTime);
    testdata.reset();
    pi64testdata.reset();

    double LoopDuration = IntegerLoopDuration(timerStop - timerStart);
    double MOpsSecond = IntegerMathRate(Operations, LoopDuration);
    m_out << counter;
    std::ostringstream message;
    message << "INTEGER TEST: Time Elapsed = " << LoopDuration << ", Operations = " << Operations
            << ", MOps = " << MOpsSecond;
    Logger(message.str());
    return MOpsSecond;
}
