#include "cpu/FloatMath.h"

#include <sstream>

#include "cpu/TestData.h"
#include "timing/WorkloadClock.h"
#include "cpu/Workloads.h"
#include "timing/PerformanceTimer.h"

namespace {

// Counted per iteration, whatever the iteration executes.
const INT64 OPERATIONS_PER_ITERATION = 40;
// Iterations between clock readings, so the loop body stays pure arithmetic.
const int ITERATIONS_PER_TIME_CHECK = 300;

template <typename T>
void AddSubtractMultiply(T& value, T operand) {
    value += operand;
    value -= operand;
    value *= operand;
}

// Each step depends on the one before it; the sum j carries every iteration's
// result to the end of the run.
template <typename T>
void OperationChain(T value, T operand, T& j) {
    AddSubtractMultiply(value, operand);
    AddSubtractMultiply(value, operand);
    AddSubtractMultiply(value, operand);
    value /= operand;
    AddSubtractMultiply(value, operand);
    AddSubtractMultiply(value, operand);
    AddSubtractMultiply(value, operand);
    j += value / operand;
}

}  // namespace

void FloatMathIteration(const float* testdata, const double* pdtestdata, int& ind, float& j_f, double& j_d) {
    float val1_f = testdata[ind];
    double val1_d = pdtestdata[ind];
    ++ind;
    float val2_f = testdata[ind];
    double val2_d = pdtestdata[ind];
    ++ind;
    OperationChain(val1_f, val2_f, j_f);
    OperationChain(val1_d, val2_d, j_d);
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

    INT64 num_operations = 0;
    int trigger = ITERATIONS_PER_TIME_CHECK;
    int ind = 0;
    float j_f = 0;
    double j_d = 0;
    INT64 timerStart = getTimeNSec();
    INT64 timerEndTime = EndTimeAfter(timerStart, iTestDuration);
    INT64 timerStop;
    for (;;) {
        FloatMathIteration(testdata.get(), pdtestdata.get(), ind, j_f, j_d);
        num_operations += OPERATIONS_PER_ITERATION;
        if (--trigger == 0) {
            trigger = ITERATIONS_PER_TIME_CHECK;
            timerStop = getTimeNSec();
            if (timerStop >= timerEndTime) break;
        }
        if (ind > TESTDATA_SIZE - 1) ind = 0;
    }
    testdata.reset();
    pdtestdata.reset();

    double LoopDuration = SecondsBetween(timerStart, timerStop);
    dTestRes = FloatMathRate(num_operations, LoopDuration);
    m_out << j_f;
    m_out << j_d;
    std::ostringstream message;
    message << "FLOAT TEST: Time Elapsed = " << LoopDuration << ", Operations = " << num_operations
            << "MOps = " << dTestRes;
    Logger(message.str());
    return dTestRes;
}
