#include "results/Baseline.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "sysinfo/SystemInfo.h"
#include "timing/PerformanceTimer.h"

MEMORY_TABLE* mTable = nullptr;

namespace {

// Without the table no worker can report, and writing through a failed
// mapping would corrupt memory: stop here with the system's reason.
MEMORY_TABLE* MapSharedTable() {
    void* table = mmap(nullptr, sizeof(MEMORY_TABLE), PROT_READ | PROT_WRITE,
                       MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (table == MAP_FAILED) {
        std::fprintf(stderr, "cannot map shared test table: %s\n", std::strerror(errno));
        std::exit(EXIT_FAILURE);
    }
    return static_cast<MEMORY_TABLE*>(table);
}

int ClampToTableRows(int count) { return std::min(std::max(count, 1), MAX_TEST_WORKERS); }

}  // namespace

Baseline::Baseline() {
    mTable = MapSharedTable();
    std::fill(std::begin(mTestResults), std::end(mTestResults), 0.0);
    std::fill(std::begin(mCpuSubResultsSIMD), std::end(mCpuSubResultsSIMD), 0.0);
    std::fill(std::begin(mCpuSubResultsEncryption), std::end(mCpuSubResultsEncryption), 0.0);
    mResultsUploaded = false;
    mMemTresk = 0;
    mCpuTresk = 0;
    mCpuPrimesCrossPlatfrom = 0;
    mNumTestProcesses = 1;
    mNumCores = 1;
    mCpuFrequency = 0;
    mMemory = 0;
    mTestDuration = TEST_DURATION_MEDIUM;
    mTestIterations = TEST_NUM_LOOPS;
    mMajorVersion = 10;
    mMinorVersion = 1;
    mBuild = 1004;
}

Baseline::~Baseline() {}

void Baseline::GenerateBaseline() {
    mIsTranslated = false;
    mDeviceModel = GetModelName();
    mProcessor = GetCpuName();
    mManufacturer = GetManufacturer();
    mOS = GetOS();
    mKernel = GetKernel();
    mArchitecture = GetArchitecture();
    mMemory = GetMemoryTotal();
    mCpuFrequency = GetCpuFrequency();
    mNumSockets = GetNumSockets();
    mNumCores = GetNumCores();
    // The table has 256 rows; hardware_concurrency may also report 0.
    mNumLogicals = ClampToTableRows(static_cast<int>(std::thread::hardware_concurrency()));
    mNumTestProcesses = mNumLogicals;
    mTimeStamp = GetTimeStamp();
}

bool Baseline::ResultsComplete() {
    for (double result : mTestResults) {
        if (result <= 0) return false;
    }
    return true;
}
