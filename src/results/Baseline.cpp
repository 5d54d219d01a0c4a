#include "results/Baseline.h"

#include <algorithm>
#include <thread>

#include "common/Seams.h"
#include "results/TestCatalog.h"
#include "sysinfo/SystemInfo.h"
#include "workers/SharedMemoryTable.h"

MEMORY_TABLE* mTable = nullptr;

namespace {

// hardware_concurrency may report 0, and a run has a table row per worker
// and no more.
int UsableLogicalProcessors(unsigned reported) {
    return static_cast<int>(std::min(std::max(reported, 1u), static_cast<unsigned>(MAX_TEST_WORKERS)));
}

unsigned ReportedLogicalProcessors() {
    const Seams& seams = ActiveSeams();
    return seams.logicalProcessors ? seams.logicalProcessors() : std::thread::hardware_concurrency();
}

}  // namespace

namespace {

// The process's one shared table, mapped by the first record: the program
// builds one record, and a later one (a test's, a bench's) shares the table
// instead of leaving another mapping behind.
MEMORY_TABLE* ProcessSharedTable() {
    static MEMORY_TABLE* table = MapSharedTable();
    return table;
}

}  // namespace

Baseline::Baseline() {
    mTable = ProcessSharedTable();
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
    mMajorVersion = PROGRAM_MAJOR_VERSION;
    mMinorVersion = PROGRAM_MINOR_VERSION;
    mBuild = PROGRAM_BUILD;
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
    mNumLogicals = UsableLogicalProcessors(ReportedLogicalProcessors());
    mNumTestProcesses = mNumLogicals;
    mTimeStamp = GetTimeStamp();
}

bool Baseline::ResultsComplete() {
    for (double result : mTestResults) {
        if (result <= 0) return false;
    }
    return true;
}

double* SubResultsOf(Baseline& b, int testNumber) {
    return SubResultArray(testNumber, b.mCpuSubResultsEncryption, b.mCpuSubResultsSIMD);
}

const double* SubResultsOf(const Baseline& b, int testNumber) {
    return SubResultArray(testNumber, b.mCpuSubResultsEncryption, b.mCpuSubResultsSIMD);
}
