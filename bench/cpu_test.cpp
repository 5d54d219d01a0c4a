// Runs one processor test through the real runner (forked workers, common
// start, time limit) and prints its rate together with what the run cost:
// wall time against the nominal 1 s + duration per multi-process run, and
// the CPU time of the parent (which should spin only while it waits for
// readiness and completion, never while it sleeps) and of its workers.
//
// Usage: bench_cpu_test TEST [-d seconds] [-p workers]   (TEST = 0..8)
// The duration is at least 1 s: the time limit is ten times the duration
// past the parent's sleep, so a 0 s run leaves the workers no time at all.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "cpu/CpuRunner.h"
#include "results/Baseline.h"
#include "results/TestCatalog.h"
#include "sysinfo/SystemInfo.h"
#include "timing/PerformanceTimer.h"

namespace {

struct Options {
    int test = -1;
    int seconds = TEST_DURATION_SHORT;
    int workers = 0;  // 0: one per logical processor
};

bool ParseCount(const char* text, int lowest, int& value) {
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < lowest || parsed > 100000) return false;
    value = static_cast<int>(parsed);
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    if (argc < 2 || !ParseCount(argv[1], 0, options.test) || options.test >= NUM_CPU_TESTS) {
        return false;
    }
    for (int i = 2; i < argc; i += 2) {
        if (i + 1 >= argc) return false;
        if (std::strcmp(argv[i], "-d") == 0) {
            if (!ParseCount(argv[i + 1], 1, options.seconds)) return false;
        } else if (std::strcmp(argv[i], "-p") == 0) {
            if (!ParseCount(argv[i + 1], 1, options.workers)) return false;
        } else {
            return false;
        }
    }
    return true;
}

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// The runner forks once per run, twice for the prime test on a machine with
// more workers than cores.
int MultiProcessRuns(const Baseline& record, int test) {
    bool crossPlatformRun = test == CPU_TEST_PRIME && record.mNumCores < record.mNumTestProcesses;
    return crossPlatformRun ? 2 : 1;
}

// Labels in the order of CPU_SUBTEST_ENCRYPTION and CPU_SUBTEST_SIMD.
const char* const ENCRYPTION_LABELS[NUM_ENCRYPTION_SUBTESTS] = {"AES", "SHA", "ECDSA"};
const char* const SIMD_LABELS[NUM_SIMD_SUBTESTS] = {"basic", "SSE", "FMA", "AVX", "AVX512"};

template <size_t N>
void PrintSubRateLine(const char* const (&labels)[N], const double (&values)[N]) {
    std::printf("  sub-rates    ");
    for (size_t k = 0; k < N; k++) std::printf(" %s %.6g", labels[k], values[k]);
    std::printf("\n");
}

void PrintSubRates(const Baseline& record, int test) {
    if (test == CPU_TEST_ENCRYPTION) {
        PrintSubRateLine(ENCRYPTION_LABELS, record.mCpuSubResultsEncryption);
    }
    if (test == CPU_TEST_SIMD) PrintSubRateLine(SIMD_LABELS, record.mCpuSubResultsSIMD);
    if (test == CPU_TEST_PRIME && MultiProcessRuns(record, test) == 2) {
        std::printf("  cross-platform prime rate (%d workers) %.6g\n", record.mNumCores,
                    record.mCpuPrimesCrossPlatfrom);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s TEST(0-8) [-d seconds] [-p workers]\n", argv[0]);
        return 2;
    }
    Baseline record;
    record.mTestDuration = options.seconds;
    record.mNumCores = GetNumCores();
    int logicals = static_cast<int>(std::thread::hardware_concurrency());
    if (logicals < 1) logicals = 1;
    record.mNumTestProcesses = options.workers > 0 ? options.workers : logicals;

    double parentBefore = CpuSeconds(RUSAGE_SELF);
    double workersBefore = CpuSeconds(RUSAGE_CHILDREN);
    int64_t start = getTimeNSec();
    RunCpuTest(options.test, record);
    double wall = (getTimeNSec() - start) / 1e9;
    double parentCpu = CpuSeconds(RUSAGE_SELF) - parentBefore;
    double workersCpu = CpuSeconds(RUSAGE_CHILDREN) - workersBefore;

    int runs = MultiProcessRuns(record, options.test);
    double nominal = runs * (1.0 + options.seconds);
    int workers = options.test == CPU_TEST_SINGLE_THREAD ? 1 : record.mNumTestProcesses;
    std::printf("test %d (%s), %d s, %d worker(s), %d multi-process run(s)\n", options.test,
                TEST_CATALOG[options.test].name, options.seconds, workers, runs);
    std::printf("  rate          %.6g\n", record.mTestResults[options.test]);
    PrintSubRates(record, options.test);
    std::printf("  wall          %.3f s (nominal 1 s + duration per run: %.3f s, beyond: %.3f s)\n", wall, nominal,
                wall - nominal);
    // Outside the sleeps the parent spins; during them it should use nothing.
    std::printf("  parent CPU    %.3f s (time outside its sleeps: %.3f s)\n", parentCpu, wall - nominal);
    std::printf("  workers CPU   %.3f s\n", workersCpu);
    return 0;
}
