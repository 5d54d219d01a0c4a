#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "results/Baseline.h"
#include "simd/CpuFeatures.h"
#include "simd/ExtendedInstructions.h"
#include "simd/VectorKernels.h"
#include "support/ProcessorCapabilities.h"
#include "support/ScratchDirectory.h"
#include "workers/SharedMemoryTable.h"

namespace {

std::string Fixture(const std::string& name) { return std::string(OMBRIX_FIXTURES) + "/simd/" + name; }

const VectorKernelSet& Platform() { return PlatformVectorKernels(); }

bool OnArm() { return Platform().vectorFlag == FLAG_NEON; }

// ---------------------------------------------------------------- features

struct FlagCase {
    const char* fixture;
    bool neon, sse, avx, fma, avx512;
    // Kernels that run with this feature list, by name, on whichever
    // architecture the tests are built for.
    std::set<std::string> kernelsRun;
};

const FlagCase FLAG_CASES[] = {
    {"armhf-neon-vfpv4.txt", true, false, false, false, false, {"NEON", "NEON FMA"}},
    {"armhf-neon-no-vfpv4.txt", true, false, false, false, false, {"NEON"}},
    {"armhf-no-neon.txt", false, false, false, false, false, {}},
    {"arm64-asimd.txt", true, false, false, false, false, {"NEON", "NEON FMA"}},
    {"x86-avx512.txt", false, true, true, true, true, {"SSE", "FMA", "AVX", "AVX-512"}},
    {"x86-avx2.txt", false, true, true, true, false, {"SSE", "FMA", "AVX"}},
    // "fma4" contains "fma", but it is not the FMA3 the kernel needs.
    {"x86-fma4.txt", false, true, true, true, false, {"SSE", "AVX"}},
    {"x86-sse-only.txt", false, true, false, false, false, {"SSE"}},
    {"no-such-cpuinfo.txt", false, false, false, false, false, {}},
};

TEST(CheckCpuFlag, MatchesFeatureWordsAsSubstrings) {
    for (const FlagCase& c : FLAG_CASES) {
        std::string path = Fixture(c.fixture);
        EXPECT_EQ(CheckCpuFlag(FLAG_NEON, path), c.neon) << c.fixture;
        EXPECT_EQ(CheckCpuFlag(FLAG_SSE, path), c.sse) << c.fixture;
        EXPECT_EQ(CheckCpuFlag(FLAG_AVX, path), c.avx) << c.fixture;
        EXPECT_EQ(CheckCpuFlag(FLAG_FMA, path), c.fma) << c.fixture;
        EXPECT_EQ(CheckCpuFlag(FLAG_AVX512, path), c.avx512) << c.fixture;
    }
}

TEST(CheckCpuFlag, UnknownFlagIsAbsent) {
    EXPECT_FALSE(CheckCpuFlag(static_cast<CPU_FLAG>(99), Fixture("x86-avx512.txt")));
}

TEST(VectorKernels, RunOnlyWhatTheFeatureListReports) {
    for (const FlagCase& c : FLAG_CASES) {
        std::string path = Fixture(c.fixture);
        bool vectorBranch = CheckCpuFlag(Platform().vectorFlag, path);
        for (int i = 0; i < Platform().count; i++) {
            const VectorKernel& k = Platform().kernels[i];
            bool runs = vectorBranch && k.reportedBy(path);
            EXPECT_EQ(runs, c.kernelsRun.count(k.name) == 1) << c.fixture << ": " << k.name;
        }
    }
}

TEST(VectorKernels, TableFillsTheScoredSlotsFirst) {
    ASSERT_GE(Platform().count, 2);
    EXPECT_EQ(Platform().kernels[0].slot, CPU_SIMD_SSE);
    EXPECT_EQ(Platform().kernels[1].slot, CPU_SIMD_FMA);
    EXPECT_TRUE(Platform().kernels[0].countsInScore);
    EXPECT_TRUE(Platform().kernels[1].countsInScore);
    for (int i = 2; i < Platform().count; i++) EXPECT_FALSE(Platform().kernels[i].countsInScore);
}

// ---------------------------------------------------------------- kernels

// 1 + 2^-12 squared needs more than a float: a plain multiply rounds it to
// 1 + 2^-11 before the add, a fused multiply-add keeps the lost 2^-24.
const float ROUNDS = 1.0f + std::ldexp(1.0f, -12);
const float ROUNDED_SQUARE = 1.0f + std::ldexp(1.0f, -11);
const float LOST_BIT = std::ldexp(1.0f, -24);

struct KernelCase {
    const char* what;
    Matrix4f m;
    Vector4f v;
    Vector4f scalar;  // M·v
    Vector4f plain;   // lane k: v[k] · sum of row k, separate multiply and add
    Vector4f fused;   // lane k: v[k] · sum of column k, one rounding per step
};

const Matrix4f COUNTING(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
const Matrix4f ROUNDING(ROUNDS, -ROUNDS, 0, 0, -ROUNDS, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

const KernelCase KERNEL_CASES[] = {
    {"counting, ones", Matrix4f(COUNTING, false), Vector4f(1, 1, 1, 1), Vector4f(10, 26, 42, 58),
     Vector4f(10, 26, 42, 58), Vector4f(28, 32, 36, 40)},
    {"counting, first lane", Matrix4f(COUNTING, false), Vector4f(1, 0, 0, 0), Vector4f(1, 5, 9, 13),
     Vector4f(10, 0, 0, 0), Vector4f(28, 0, 0, 0)},
    // Shows that separate multiplies and adds are not contracted and the
    // fused kernel really fuses.
    {"rounding", Matrix4f(ROUNDING, false), Vector4f(ROUNDS, ROUNDS, 0, 0), Vector4f(0, -ROUNDED_SQUARE, 0, 0),
     Vector4f(0, -ROUNDED_SQUARE, 0, 0), Vector4f(-LOST_BIT, -ROUNDED_SQUARE, 0, 0)},
};

struct NamedKernel {
    std::string name;
    void (*batch)(Matrix4f& m, Vector4f* vin, Vector4f* vout, int len);
    CPU_SUBTEST_SIMD slot;
};

// The scalar kernel and every platform kernel this processor can execute
// (asked of the processor itself: under an emulator /proc/cpuinfo is the
// host's).
std::vector<NamedKernel> RunnableKernels() {
    std::vector<NamedKernel> kernels = {{"scalar", BatchTransformBasic, CPU_SIMD_BASIC}};
    for (int i = 0; i < Platform().count; i++) {
        const VectorKernel& k = Platform().kernels[i];
        if (ProcessorCanRun(k.slot))
            kernels.push_back({k.name, k.batchTransform, k.slot});
        else
            std::cout << "[ note ] " << k.name << " not run: the processor lacks it\n";
    }
    return kernels;
}

const Vector4f& Expected(const KernelCase& c, CPU_SUBTEST_SIMD slot) {
    if (slot == CPU_SIMD_BASIC) return c.scalar;
    return slot == CPU_SIMD_FMA ? c.fused : c.plain;
}

// Seven vectors in a 16-byte aligned buffer, as the test allocates them:
// the wide kernels then do whole groups and a remainder.
const int BATCH = 7;

struct AlignedVectors {
    Vector4f* data = nullptr;
    explicit AlignedVectors(int n) {
        void* p = nullptr;
        if (posix_memalign(&p, 16, n * sizeof(Vector4f)) == 0) data = static_cast<Vector4f*>(p);
    }
    ~AlignedVectors() { free(data); }
};

TEST(VectorKernels, EveryKernelComputesItsLaneArithmetic) {
    std::vector<NamedKernel> kernels = RunnableKernels();
    AlignedVectors in(BATCH), out(BATCH);
    ASSERT_NE(in.data, nullptr);
    ASSERT_NE(out.data, nullptr);
    for (const KernelCase& c : KERNEL_CASES) {
        for (const NamedKernel& k : kernels) {
            for (int i = 0; i < BATCH; i++) {
                in.data[i] = c.v;
                out.data[i] = Vector4f(-7, -7, -7, -7);
            }
            Matrix4f m(c.m, false);
            k.batch(m, in.data, out.data, BATCH);
            const Vector4f& want = Expected(c, k.slot);
            for (int i = 0; i < BATCH; i++) {
                for (int lane = 0; lane < 4; lane++) {
                    EXPECT_EQ(out.data[i][lane], want[lane])
                        << k.name << ", " << c.what << ", vector " << i << ", lane " << lane;
                }
            }
            EXPECT_EQ(std::memcmp(m.elts, c.m.elts, sizeof m.elts), 0) << k.name << " changed its matrix";
        }
    }
}

TEST(VectorKernels, EmptyOrNegativeBatchWritesNothing) {
    AlignedVectors in(BATCH), out(BATCH);
    ASSERT_NE(in.data, nullptr);
    ASSERT_NE(out.data, nullptr);
    Matrix4f m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    for (const NamedKernel& k : RunnableKernels()) {
        for (int len : {0, -1, -100}) {
            for (int i = 0; i < BATCH; i++) {
                in.data[i] = Vector4f(1, 1, 1, 1);
                out.data[i] = Vector4f(-7, -7, -7, -7);
            }
            k.batch(m, in.data, out.data, len);
            for (int i = 0; i < BATCH; i++)
                EXPECT_TRUE(out.data[i] == Vector4f(-7, -7, -7, -7)) << k.name << ", len " << len;
        }
    }
}

TEST(VectorKernels, ScalarSumsLeftToRightInSinglePrecision) {
    Matrix4f m(1, 1e8f, -1e8f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    Vector4f v(1, 1, 1, 1);
    EXPECT_EQ(MatrixMultiplyBasic(m, v)[0], 0.0f);
}

// ---------------------------------------------------------------- timed runs

// The debug log is relative to the working directory: each test gets its own.
class InScratchDirectory : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (mTable == nullptr) new Baseline();  // maps the shared table; kept for the process
    }
    static std::vector<std::string> WithPrefix(const std::vector<std::string>& messages, const std::string& prefix) {
        std::vector<std::string> found;
        for (const std::string& m : messages)
            if (m.compare(0, prefix.size(), prefix) == 0) found.push_back(m);
        return found;
    }
    ScratchWorkingDirectory mScratch;
};

// Records what a run hands its kernel on the first call.
struct Seen {
    int calls = 0;
    int len = 0;
    bool aligned = false;
    float matrix[16];
    float vectors[400];
};
Seen seen;

void RecordingKernel(Matrix4f& m, Vector4f* vin, Vector4f* vout, int len) {
    if (seen.calls++ > 0) return;
    seen.len = len;
    seen.aligned = reinterpret_cast<std::uintptr_t>(vin) % 16 == 0 && reinterpret_cast<std::uintptr_t>(vout) % 16 == 0;
    std::memcpy(seen.matrix, m.Ref(), sizeof seen.matrix);
    std::memcpy(seen.vectors, vin, sizeof seen.vectors);
}

using MatrixMultiplyRun = InScratchDirectory;

TEST_F(MatrixMultiplyRun, EveryRunSeesTheSameSeededData) {
    std::minstd_rand generator(777);
    float expected[16 + 400];
    for (float& x : expected) {
        float a = static_cast<float>(generator());
        float b = static_cast<float>(generator());
        x = a / b;
    }
    for (int run = 0; run < 2; run++) {
        seen = Seen();
        MatrixMultiply(0.0, RecordingKernel);
        EXPECT_EQ(seen.calls, 1) << "a zero duration does one batch";
        EXPECT_EQ(seen.len, 100);
        EXPECT_TRUE(seen.aligned);
        EXPECT_EQ(std::memcmp(seen.matrix, expected, sizeof seen.matrix), 0) << "run " << run;
        EXPECT_EQ(std::memcmp(seen.vectors, expected + 16, sizeof seen.vectors), 0) << "run " << run;
    }
}

TEST_F(MatrixMultiplyRun, ZeroDurationDoesOneBatchAndScoresZero) {
    EXPECT_EQ(MatrixMultiply(0.0, BatchTransformBasic), 0.0);
    std::vector<std::string> log = LoggedMessages();
    EXPECT_EQ(WithPrefix(log, "Check Loop: count, time = ").size(), 1u);
    ASSERT_EQ(WithPrefix(log, "Loop Duration = ").size(), 1u);
    EXPECT_NE(WithPrefix(log, "Loop Duration = ")[0].find(", i64Count = 0"), std::string::npos);
}

TEST_F(MatrixMultiplyRun, ScoreIsBatchesTimesHundredOverLoggedDuration) {
    double score = MatrixMultiply(0.2, BatchTransformBasic);
    std::vector<std::string> log = LoggedMessages();

    const std::vector<std::string> steps = {"Init Rand", "Init Matrix", "Init Mem", "Init Vector", "Init Timer"};
    ASSERT_GE(log.size(), steps.size() + 6);
    for (size_t i = 0; i < steps.size(); i++) EXPECT_EQ(log[i], steps[i]);
    long long start = 0, end = 0;
    ASSERT_EQ(std::sscanf(log[5].c_str(), "Timer Start = %lld", &start), 1) << log[5];
    ASSERT_EQ(std::sscanf(log[6].c_str(), "Timer End = %lld", &end), 1) << log[6];
    EXPECT_EQ(end - start, 200000000);
    EXPECT_EQ(log[7], "Begin Batch Transform");
    EXPECT_EQ(log[8].rfind("Check Loop: count, time = 0, ", 0), 0u) << log[8];
    EXPECT_EQ(log[log.size() - 2], "End Batch Transform");

    double duration = 0;
    int count = -1;
    ASSERT_EQ(std::sscanf(log.back().c_str(), "Loop Duration = %lf, i64Count = %d", &duration, &count), 2)
        << log.back();
    EXPECT_GE(duration, 0.2);
    EXPECT_GT(count, 0);
    EXPECT_EQ(count % 500, 0);
    EXPECT_EQ(WithPrefix(log, "Check Loop: count, time = ").size(), size_t(count / 500 + 1));
    // The logged duration has six decimals.
    EXPECT_NEAR(score, count * 100.0 / duration / 1e6, score * 1e-5);
}

// ---------------------------------------------------------------- the test

using ExtendedInstructions = InScratchDirectory;

const double UNTOUCHED = -1.0;
const int ROW = 7;

void MarkRow(int row) {
    for (int k = 0; k < NUM_SIMD_SUBTESTS; k++) mTable->dSubResultsSIMD[row][k] = UNTOUCHED;
}

double Slot(int row, int k) { return mTable->dSubResultsSIMD[row][k]; }

// "NEON test score = 12.5" -> "NEON test score = "
std::string WithoutValue(const std::string& message) {
    size_t equals = message.find(" = ");
    return equals == std::string::npos ? message : message.substr(0, equals + 3);
}

std::string FullFixture() { return Fixture(OnArm() ? "armhf-neon-vfpv4.txt" : "x86-avx512.txt"); }

std::string NoFusedFixture() { return Fixture(OnArm() ? "armhf-neon-no-vfpv4.txt" : "x86-sse-only.txt"); }

TEST_F(ExtendedInstructions, AllVectorKernelsFileTheirSlotsAndAverageTheScored) {
    for (int i = 0; i < Platform().count; i++) {
        if (!ProcessorCanRun(Platform().kernels[i].slot))
            GTEST_SKIP() << Platform().kernels[i].name << " is missing on this processor";
    }
    MarkRow(ROW);
    MarkRow(ROW + 1);
    double score = ExtendedInstructionsTest(0.2, ROW, FullFixture());

    EXPECT_GT(Slot(ROW, CPU_SIMD_BASIC), 0);
    double sum = 0;
    for (int i = 0; i < Platform().count; i++) {
        const VectorKernel& k = Platform().kernels[i];
        EXPECT_GT(Slot(ROW, k.slot), 0) << k.name;
        if (k.countsInScore) sum += Slot(ROW, k.slot);
    }
    EXPECT_EQ(score, sum / 2);
    for (int k = 0; k < NUM_SIMD_SUBTESTS; k++) EXPECT_EQ(Slot(ROW + 1, k), UNTOUCHED);

    std::vector<std::string> log = LoggedMessages();
    std::vector<std::string> summary;
    for (const std::string& m : log) {
        if (m.find("Test") != std::string::npos || m.find("score = ") != std::string::npos)
            summary.push_back(WithoutValue(m));
    }
    std::vector<std::string> expected = {"Begin MM Test",      "Base MM test score = ", "Begin NEON/SSE Test",
                                         "NEON test score = ", "Begin FMA Test",        "NEON FMA test score = "};
    for (int i = 2; i < Platform().count; i++) {
        expected.push_back(Platform().kernels[i].beginMessage);
        expected.push_back(Platform().kernels[i].scoreMessage);
    }
    for (std::string& e : expected) e = WithoutValue(e);
    EXPECT_EQ(summary, expected);
    EXPECT_EQ(WithPrefix(log, "Base MM test score = ")[0],
              "Base MM test score = " + std::to_string(Slot(ROW, CPU_SIMD_BASIC)));
}

TEST_F(ExtendedInstructions, WithoutFusedMultiplyAddTheScoreIsThePlainKernels) {
    MarkRow(ROW);
    double score = ExtendedInstructionsTest(0.2, ROW, NoFusedFixture());
    EXPECT_GT(Slot(ROW, CPU_SIMD_BASIC), 0);
    EXPECT_GT(Slot(ROW, CPU_SIMD_SSE), 0);
    EXPECT_EQ(score, Slot(ROW, CPU_SIMD_SSE));
    for (int i = 1; i < Platform().count; i++)
        EXPECT_EQ(Slot(ROW, Platform().kernels[i].slot), 0.0) << Platform().kernels[i].name;
    std::vector<std::string> log = LoggedMessages();
    EXPECT_TRUE(WithPrefix(log, "Begin FMA Test").empty());
    EXPECT_EQ(WithPrefix(log, "Skip ").size(), size_t(Platform().count - 1));
}

TEST_F(ExtendedInstructions, WithoutVectorUnitTheScoreIsTheScalarKernels) {
    for (const char* fixture : {"no-such-cpuinfo.txt", "armhf-no-neon.txt"}) {
        MarkRow(ROW);
        double score = ExtendedInstructionsTest(0.0, ROW, Fixture(fixture));
        EXPECT_GT(Slot(ROW, CPU_SIMD_BASIC), 0) << fixture;
        EXPECT_EQ(score, Slot(ROW, CPU_SIMD_BASIC)) << fixture;
        for (int k = CPU_SIMD_SSE; k < NUM_SIMD_SUBTESTS; k++)
            EXPECT_EQ(Slot(ROW, k), UNTOUCHED) << fixture << ", slot " << k;
    }
    EXPECT_TRUE(WithPrefix(LoggedMessages(), "Begin NEON/SSE Test").empty());
}

}  // namespace
