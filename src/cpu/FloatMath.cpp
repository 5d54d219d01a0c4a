#include "cpu/FloatMath.h"

#include <sstream>

#include "cpu/TestData.h"
#include "cpu/Workloads.h"
#include "timing/PerformanceTimer.h"
#include "timing/WorkloadClock.h"

namespace {

// Counted per iteration, whatever the iteration executes.
const INT64 OPERATIONS_PER_ITERATION = 40;
// Iterations between clock readings, so the loop body stays pure arithmetic.
const int ITERATIONS_PER_TIME_CHECK = 300;

}  // namespace

// Every statement of the loop body is one counted step on local variables:
// without optimisation, a call or a reference here would be measured too.
// Each step depends on the one before it, and the sums j_f and j_d carry
// every iteration's result to the end of the run.
FloatMathLoopResult RunFloatMathLoop(const float* testdata, const double* pdtestdata, int iTestDuration) {
    INT64 num_operations = 0;
    int trigger = ITERATIONS_PER_TIME_CHECK;
    int ind = 0;
    float val1_f, val2_f, j_f = 0;
    double val1_d, val2_d, j_d = 0;
    INT64 timerStart = getTimeNSec();
    INT64 timerEndTime = EndTimeAfter(timerStart, iTestDuration);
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

        num_operations += OPERATIONS_PER_ITERATION;
        if (--trigger == 0) {
            trigger = ITERATIONS_PER_TIME_CHECK;
            timerStop = getTimeNSec();
            if (timerStop >= timerEndTime) break;
        }
        if (ind > TESTDATA_SIZE - 1) ind = 0;
    }
    return FloatMathLoopResult{j_f, j_d, num_operations, timerStart, timerStop};
}

double FloatMathRate(INT64 num_operations, double LoopDuration) {
    return static_cast<double>(num_operations) / LoopDuration / 1000000;
}

double FloatingPointMathTest(int iTestDuration) {
    double dTestRes = 0;
    TestArray<float> testdata(SetUpRandomflArray());
    if (!testdata) return 0;
    TestArray<double> pdtestdata(SetUpRandomdArray());
    if (!pdtestdata) return 0;

    FloatMathLoopResult run = RunFloatMathLoop(testdata.get(), pdtestdata.get(), iTestDuration);
    testdata.reset();
    pdtestdata.reset();

    double LoopDuration = SecondsBetween(run.timerStart, run.timerStop);
    dTestRes = FloatMathRate(run.num_operations, LoopDuration);
    m_out << run.j_f;
    m_out << run.j_d;
    std::ostringstream message;
    message << "FLOAT TEST: Time Elapsed = " << LoopDuration << ", Operations = " << run.num_operations
            << "MOps = " << dTestRes;
    Logger(message.str());
    return dTestRes;
}
