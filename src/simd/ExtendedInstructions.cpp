#include "simd/ExtendedInstructions.h"

#include <stdlib.h>

#include <random>
#include <string>

#include "simd/CpuFeatures.h"
#include "simd/VectorKernels.h"
#include "timing/PerformanceTimer.h"
#include "timing/WorkloadClock.h"
#include "workers/SharedMemoryTable.h"

namespace {

const int BATCH_SIZE = 100;
const int CHECK_EVERY_BATCHES = 500;
const unsigned RANDOM_SEED = 777;
const double SCALAR_RUN_SECONDS = 1.0;

}  // namespace

// Refilled by every run, so all kernels of a test see the same matrix.
static Matrix4f mTransform;
static Vector4f* pvIn;
static Vector4f* pvOut;

// The same arithmetic as Matrix4f::operator*, written out again on purpose:
// this is the scalar kernel's timed work, and in an unoptimised build a call
// to the operator (and the accessors it goes through) would be measured too.
Vector4f MatrixMultiplyBasic(Matrix4f& m, Vector4f& vin) {
    float lanes[4];
    for (int k = 0; k < 4; k++) {
        float sum = m.elts[k][0] * vin[0] + m.elts[k][1] * vin[1];
        sum = sum + m.elts[k][2] * vin[2];
        lanes[k] = sum + m.elts[k][3] * vin[3];
    }
    return Vector4f(lanes[0], lanes[1], lanes[2], lanes[3]);
}

void BatchTransformBasic(Matrix4f& m, Vector4f* vin, Vector4f* vout, int len) {
    while (len > 0) {
        *vout = MatrixMultiplyBasic(m, *vin);
        vin++;
        vout++;
        len--;
    }
}

namespace {

// Numerator drawn first; both converted to float before dividing.
float DrawRatio(std::minstd_rand& generator) {
    float a = static_cast<float>(generator());
    float b = static_cast<float>(generator());
    return a / b;
}

bool AllocateVectors() {
    const size_t bytes = BATCH_SIZE * sizeof(Vector4f);
    void* in = nullptr;
    void* out = nullptr;
    if (posix_memalign(&in, 16, bytes) != 0) return false;
    if (posix_memalign(&out, 16, bytes) != 0) {
        free(in);
        return false;
    }
    pvIn = static_cast<Vector4f*>(in);
    pvOut = static_cast<Vector4f*>(out);
    return true;
}

}  // namespace

double MatrixMultiply(double dTestDuration, vFunctionCall BatchTransform) {
    int i64Count = 0;
    Logger("Init Rand");
    std::minstd_rand generator(RANDOM_SEED);

    Logger("Init Matrix");
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) mTransform.elts[i][j] = DrawRatio(generator);
    }

    Logger("Init Mem");
    if (!AllocateVectors()) return 0;

    Logger("Init Vector");
    for (int i = 0; i < BATCH_SIZE; i++) {
        for (int j = 0; j < 4; j++) {
            pvIn[i][j] = DrawRatio(generator);
            pvOut[i][j] = 0;
        }
    }

    Logger("Init Timer");
    INT64 timerStart = getTimeNSec();
    Logger("Timer Start = " + std::to_string(timerStart));
    INT64 timerEndTime = EndTimeSummedInDouble(timerStart, dTestDuration);
    Logger("Timer End = " + std::to_string(timerEndTime));
    Logger("Begin Batch Transform");

    while (true) {
        BatchTransform(mTransform, pvIn, pvOut, BATCH_SIZE);
        if (i64Count % CHECK_EVERY_BATCHES == 0) {
            INT64 now = getTimeNSec();
            Logger("Check Loop: count, time = " + std::to_string(i64Count) + ", " + std::to_string(now));
            // The batch just done is not counted: the loop only ends here.
            if (getTimeNSec() > timerEndTime) break;
        }
        i64Count++;
    }

    INT64 timerStop = getTimeNSec();
    Logger("End Batch Transform");
    m_out << pvOut[0][1] << pvOut[1][1] << pvOut[2][1] << pvOut[3][1] << pvOut[99][1];
    free(pvIn);
    free(pvOut);

    double LoopDuration = SecondsBetween(timerStart, timerStop);
    double dMatricesPerSec = i64Count * 100.0 / LoopDuration;
    Logger("Loop Duration = " + std::to_string(LoopDuration) + ", i64Count = " + std::to_string(i64Count));
    return dMatricesPerSec / 1e6;
}

namespace {

// Returns whether the kernel ran. One the processor does not report files 0,
// so its slot cannot be mistaken for a result of an earlier run.
bool RunVectorKernel(const VectorKernel& kernel, double dTestDuration, const std::string& cpuinfoPath,
                     volatile double* slots) {
    if (!kernel.reportedBy(cpuinfoPath)) {
        Logger(std::string("Skip ") + kernel.name + " Test: not reported by the processor");
        slots[kernel.slot] = 0;
        return false;
    }
    Logger(kernel.beginMessage);
    slots[kernel.slot] = MatrixMultiply(dTestDuration / 2, *kernel.batchTransform);
    Logger(kernel.scoreMessage + std::to_string(slots[kernel.slot]));
    return true;
}

}  // namespace

double ExtendedInstructionsTest(double dTestDuration, int process_index, const std::string& cpuinfoPath) {
    double result = 0;
    int count = 0;
    volatile double* slots = mTable->dSubResultsSIMD[process_index];

    Logger("Begin MM Test");
    slots[CPU_SIMD_BASIC] = MatrixMultiply(SCALAR_RUN_SECONDS, BatchTransformBasic);
    Logger("Base MM test score = " + std::to_string(slots[CPU_SIMD_BASIC]));

    const VectorKernelSet& platform = PlatformVectorKernels();
    if (!CheckCpuFlag(platform.vectorFlag, cpuinfoPath)) return slots[CPU_SIMD_BASIC];

    for (int i = 0; i < platform.count; i++) {
        const VectorKernel& kernel = platform.kernels[i];
        bool ran = RunVectorKernel(kernel, dTestDuration, cpuinfoPath, slots);
        if (ran && kernel.countsInScore) {
            result += slots[kernel.slot];
            count++;
        }
    }
    // The first kernel of every table is gated by vectorFlag, so count is at
    // least 1 here; the guard only keeps a faulty table from dividing by 0.
    if (count == 0) return slots[CPU_SIMD_BASIC];
    return result / count;
}

double ExtendedInstructionsTest(double dTestDuration, int process_index) {
    return ExtendedInstructionsTest(dTestDuration, process_index, CPUINFO_PATH);
}
