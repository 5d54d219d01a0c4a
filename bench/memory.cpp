// Runs memory tests one at a time through the memory test runner and prints
// each figure with the wall time of the whole call (set-up included), and
// for the database test the peak resident memory of a worker.
//
// Usage: bench_memory [-d seconds] [-p processes] [-c cores] [test ...]
//   -c: physical cores the database process rule assumes (default: probed)
//   test: a short name (database, read-cached, read-uncached, write, ram,
//   latency, threaded) or number 9-15; all seven when none is given.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "memory/MemoryFitCheck.h"
#include "memory/MemoryRunner.h"
#include "results/Baseline.h"
#include "results/TestCatalog.h"
#include "timing/PerformanceTimer.h"

namespace {

struct Options {
    int duration = 1;
    int processes = 0;  // 0: the machine's logical processors
    int cores = 0;      // 0: as probed
    std::vector<int> tests;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        if ((word == "-d" || word == "-p" || word == "-c") && i + 1 < argc) {
            int value = std::atoi(argv[++i]);
            if (value < (word == "-d" ? 0 : 1)) return false;
            int& setting = word == "-d" ? options.duration : word == "-p" ? options.processes : options.cores;
            setting = value;
            continue;
        }
        int test = FindTestByName(word);
        if (!IsMemoryTest(test)) return false;
        options.tests.push_back(test);
    }
    if (options.tests.empty()) {
        for (int test = NUM_CPU_TESTS; test < NUM_TESTS; test++) options.tests.push_back(test);
    }
    return true;
}

long PeakKibibytes(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [-d seconds] [-p processes] [-c cores] [test ...]\n", argv[0]);
        return 2;
    }
    Baseline record;
    record.GenerateBaseline();
    record.mTestDuration = options.duration;
    if (options.processes > 0) record.mNumTestProcesses = options.processes;
    if (options.cores > 0) record.mNumCores = options.cores;
    std::printf("duration %d s; %d logical, %d cores, %d test processes; MemAvailable %lld MiB\n", options.duration,
                record.mNumLogicals, record.mNumCores, record.mNumTestProcesses,
                static_cast<long long>(CurrentMemAvailable() / 1048576));

    for (int test : options.tests) {
        const TestDescriptor& row = TEST_CATALOG[test];
        record.mTestResults[test] = 0;
        int64_t start = getTimeNSec();
        RunMemTest(test, record);
        double wall = static_cast<double>(getTimeNSec() - start) / 1e9;
        std::printf("%-24s %12.1f %-22s wall %.2f s", row.name, record.mTestResults[test], row.unitText, wall);
        if (test == MEMORY_TEST_DATABASE) {
            std::printf("  peak RSS: largest worker %ld MiB, parent %ld MiB", PeakKibibytes(RUSAGE_CHILDREN) / 1024,
                        PeakKibibytes(RUSAGE_SELF) / 1024);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
