// Checks the float and integer workloads against a plain writing of their
// steps: the same arrays, clock and counting, the steps as statements on
// local variables in one function, built with the same flags. Runs the two
// interleaved in this process, A B A B, and prints each pair and the median
// of workload / reference. A ratio under 1 is what the workload's own code
// shape costs.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cpu/TestData.h"
#include "cpu/Workloads.h"
#include "timing/PerformanceTimer.h"

namespace {

// Measures how many million operations a second plain arithmetic loops reach, and divides the
// program's own workload rates by those figures. Each reference function sets up its arrays, works
// until the clock passes the requested end, frees the arrays and writes its accumulated result to
// m_out, so the arithmetic has a visible use and cannot be dropped as dead code. main hands each
// workload with its reference to Compare, which runs them in turn and passes the ratios to Median.
// The operation counts are constants written by hand, so they must change together with the
// statements they count.
double ReferenceFloat(int iTestDuration) {
    float* testdata = SetUpRandomflArray();
    double* pdtestdata = SetUpRandomdArray();
    INT64 num_operations = 0;
    // The clock is read once in 300 passes, which is 12000 counted operations, so that its cost
    // hardly weighs on the rate.
    int trigger = 300;
    int ind = 0;
    float val1_f, val2_f, j_f = 0;
    double val1_d, val2_d, j_d = 0;
    INT64 timerStart = getTimeNSec();
    INT64 timerEndTime = timerStart + iTestDuration * 1000000000LL;
    INT64 timerStop;
    for (;;) {
        val1_f = testdata[ind];
        val1_d = pdtestdata[ind];
        ind++;
        val2_f = testdata[ind];
        val2_d = pdtestdata[ind];
        ind++;
        val1_f += val2_f;
        val1_f -= val2_f;
        val1_f *= val2_f;
        val1_f += val2_f;
        val1_f -= val2_f;
        val1_f *= val2_f;
        val1_f += val2_f;
        val1_f -= val2_f;
        val1_f *= val2_f;
        val1_f /= val2_f;
        val1_f += val2_f;
        val1_f -= val2_f;
        val1_f *= val2_f;
        val1_f += val2_f;
        val1_f -= val2_f;
        val1_f *= val2_f;
        val1_f += val2_f;
        val1_f -= val2_f;
        val1_f *= val2_f;
        j_f += val1_f / val2_f;
        val1_d += val2_d;
        val1_d -= val2_d;
        val1_d *= val2_d;
        val1_d += val2_d;
        val1_d -= val2_d;
        val1_d *= val2_d;
        val1_d += val2_d;
        val1_d -= val2_d;
        val1_d *= val2_d;
        val1_d /= val2_d;
        val1_d += val2_d;
        val1_d -= val2_d;
        val1_d *= val2_d;
        val1_d += val2_d;
        val1_d -= val2_d;
        val1_d *= val2_d;
        val1_d += val2_d;
        val1_d -= val2_d;
        val1_d *= val2_d;
        j_d += val1_d / val2_d;
        // Each type has 19 compound assignments and the division in the last statement, so 20
        // operations and 40 for both. The additions to j_f and j_d are not counted.
        num_operations += 40;
        if (--trigger == 0) {
            trigger = 300;
            timerStop = getTimeNSec();
            if (timerStop >= timerEndTime) break;
        }
        // Each pass reads two elements, so the last pair is 19998 and 19999. The index is then
        // 20000 and wraps to 0, which means both arrays need at least 20000 elements.
        if (ind > 19999) ind = 0;
    }
    std::free(testdata);
    std::free(pdtestdata);
    m_out << j_f << j_d;
    return num_operations / ((timerStop - timerStart) / 1e9) / 1000000;
}

// Eleven counted operations on x. The arguments are pasted in several times without parentheses,
// so pass plain variables. The closing OR with k leaves x nonzero, and odd for the three constants
// used here, which the divisions further down depend on. The last statement brings its own
// semicolon.
#define BASIC(x, p, q, k) \
    x += p;               \
    x -= q;               \
    x <<= 8;              \
    x &= p;               \
    x += p;               \
    x -= q;               \
    x ^= q;               \
    x = ~x;               \
    x += p;               \
    x -= q;               \
    x |= k;

// Each pass loads six fresh values per width, mixes them with BASIC, then multiplies and divides.
// Nothing but the operation count and counter carries over to the next pass.
double ReferenceInteger(int iTestDuration) {
    int* testdata = SetUpRandomIntArray();
    INT64* pi64testdata = SetUpRandomInt64Array();
    size_t BufferInd = 0;
    INT64 Operations = 0;
    size_t counter = 0;
    DWORD a32_0, b32_0, r32_0, a32_1, b32_1, r32_1;
    UINT64 a64_0, b64_0, r64_0, a64_1, b64_1, r64_1;
    INT64 timerStart = getTimeNSec();
    INT64 timerEndTime = timerStart + iTestDuration * 1000000000LL;
    INT64 timerStop;
    do {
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
        // Keeps the start of the next group of six below 19994, so no read goes past index 19998.
        // A group starting at 19992 leaves 19998, which wraps to 4 and not to 0, so the next sweep
        // groups the elements differently.
        BufferInd = BufferInd % 19994;
        if (b32_0 == 0) b32_0 = 1;
        if (b64_0 == 0) b64_0 = 1;
        if (b32_1 == 0) b32_1 = 1;
        if (b64_1 == 0) b64_1 = 1;
        // The a values are updated first, then b from the new a, then r from both, so the order is
        // part of the result. Six uses of BASIC make 66 operations a round.
        for (size_t i = 0; i < 1000; i++) {
            BASIC(a32_0, r32_0, b32_0, 0x337)
            BASIC(a32_1, r32_1, b32_1, 0x337) BASIC(b32_0, r32_0, a32_0, 0x1C9) BASIC(b32_1, r32_1, a32_1, 0x1C9)
                BASIC(r32_0, a32_0, b32_0, 0x2A1) BASIC(r32_1, a32_1, b32_1, 0x2A1)
        }
        for (size_t i = 0; i < 1000; i++) {
            BASIC(a64_0, r64_0, b64_0, 0x337)
            BASIC(a64_1, r64_1, b64_1, 0x337) BASIC(b64_0, r64_0, a64_0, 0x1C9) BASIC(b64_1, r64_1, a64_1, 0x1C9)
                BASIC(r64_0, a64_0, b64_0, 0x2A1) BASIC(r64_1, a64_1, b64_1, 0x2A1)
        }
        for (size_t i = 0; i < 500; i++) {
            r32_0 *= a32_0;
            r32_0 *= b32_0;
            r32_0 *= r32_0;
            // The divisor cannot be zero, because the last BASIC on a32_0 ORed in 0x337. The
            // dividend was just squared modulo 2^32, and a square has an even number of trailing
            // zero bits, so it is never 0x80000000 and the overflowing INT32 minimum / -1 does not
            // arise. The 64-bit loop rests on the same two facts.
            r32_0 = static_cast<INT32>(r32_0) / static_cast<INT32>(a32_0);
            // b32_0 is odd after its BASIC, so this makes r32_0 odd again and the next round's
            // products cannot collapse to zero.
            r32_0 |= b32_0;
            r32_1 *= a32_1;
            r32_1 *= b32_1;
            r32_1 *= r32_1;
            r32_1 = static_cast<INT32>(r32_1) / static_cast<INT32>(a32_1);
            r32_1 |= b32_1;
        }
        for (size_t i = 0; i < 500; i++) {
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
        // Two mixing loops of 1000 x 66 give 132000, and two dividing loops of 500 x 10 give
        // 10000.
        Operations += 142000;
        if (static_cast<INT64>(r64_0 + r64_1) > 0) counter++;
        if (static_cast<INT32>(r32_0 + r32_1) > 0) counter++;
        // Read after each pass, so the elapsed time is at least the requested one and the
        // whole-second divisor below is at least 1 for a duration of 1 or more. A run of 1.02 s
        // counts as 1 s.
        timerStop = getTimeNSec();
    } while (timerStop < timerEndTime);
    std::free(testdata);
    std::free(pi64testdata);
    m_out << counter;
    // Whole seconds, as the workload reports them.
    return Operations / static_cast<double>((timerStop - timerStart) / 1000000000LL) / 1000000;
}

// Sorts its own copy, so the caller's order stays. An even count averages the middle two: 0.9,
// 1.0, 1.1, 1.3 gives 1.05. The list must not be empty.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Dividing within each pair lets a slow drift in processor speed affect both halves alike, which a
// ratio of two separate medians would not.
void Compare(const char* name, double (*workload)(int), double (*reference)(int), int pairs, int seconds) {
    std::vector<double> ratios;
    for (int i = 0; i < pairs; i++) {
        double a = workload(seconds);
        double b = reference(seconds);
        ratios.push_back(a / b);
        std::printf("%s pair %d: workload %.3f, reference %.3f MOps, ratio %.3f\n", name, i + 1, a, b, a / b);
        // Shows each pair as soon as it is done, even when the output goes to a pipe or file.
        std::fflush(stdout);
    }
    std::printf("BENCH program=inline_reference figure=%s.ratio unit=\"workload/reference\" n=%d median=%.3f\n", name,
                pairs, Median(ratios));
}

}  // namespace

int main(int argc, char** argv) {
    int pairs = argc > 1 ? std::atoi(argv[1]) : 5;
    int seconds = argc > 2 ? std::atoi(argv[2]) : 1;
    // atoi turns text that is not a number into 0, so that ends here too. Median needs at least
    // one pair, and ReferenceInteger at least one second.
    if (pairs < 1 || seconds < 1) {
        std::fprintf(stderr, "usage: bench_inline_reference [PAIRS [SECONDS]]\n");
        return 2;
    }
    Compare("float", FloatingPointMathTest, ReferenceFloat, pairs, seconds);
    Compare("integer", NEWIntegerMathTest, ReferenceInteger, pairs, seconds);
    return 0;
}
