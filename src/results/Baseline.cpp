/*
 * Builds the record of one run in stages. The constructor sets neutral values, then
 * GenerateBaseline fills in the machine's description and leaves the result arrays and scores
 * untouched. ResultsComplete tells from the values alone whether the tests have filled theirs. The
 * logical processor count comes through a replaceable function, so it need not be the real
 * machine's.
 */
#include "results/Baseline.h"

#include <algorithm>
#include <thread>

#include "results/TestCatalog.h"
#include "sysinfo/SystemInfo.h"

namespace {

// hardware_concurrency may report 0, and a run has a table row per worker
// and no more.
int UsableLogicalProcessors(unsigned reported) {
    // Clamped while still unsigned, so a huge count is capped before the cast to int; 0 becomes 1.
    return static_cast<int>(std::min(std::max(reported, 1u), static_cast<unsigned>(MAX_TEST_WORKERS)));
}

unsigned ReportedLogicalProcessors() {
    return LogicalProcessorsSeam() ? LogicalProcessorsSeam()() : std::thread::hardware_concurrency();
}

}  // namespace

Seam<unsigned()>& LogicalProcessorsSeam() {
    // Built on the first call and returned by reference, so a function set by a caller is the one
    // ReportedLogicalProcessors runs.
    static Seam<unsigned()> seam;
    return seam;
}

Baseline::Baseline() {
    // Zero marks a result as absent, which ResultsComplete relies on.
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

void Baseline::GenerateBaseline(ProbeFailureList* probeFailures) {
    mIsTranslated = false;
    mDeviceModel = GetModelName(probeFailures);
    mProcessor = GetCpuName(probeFailures);
    mManufacturer = GetManufacturer(probeFailures);
    mOS = GetOS(probeFailures);
    mKernel = GetKernel(probeFailures);
    mArchitecture = GetArchitecture(probeFailures);
    mMemory = GetMemoryTotal();
    mCpuFrequency = GetCpuFrequency(probeFailures);
    mNumSockets = GetNumSockets(probeFailures);
    mNumCores = GetNumCores(probeFailures);
    mNumLogicals = UsableLogicalProcessors(ReportedLogicalProcessors());
    // One worker per logical processor, taken after the clamp and so within 1 to MAX_TEST_WORKERS.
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
