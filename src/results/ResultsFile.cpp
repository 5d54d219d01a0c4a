#include "results/ResultsFile.h"

#include <chrono>
#include <iostream>
#include <random>

#include "results/Checksum.h"
#include "results/ReplacementFile.h"
#include "results/TestCatalog.h"
#include "sysinfo/SystemInfo.h"

const char RESULTS_CHECKSUM_SEPARATOR[] = "\nChecksum: ";

namespace {

// The server reads 17 significant digits, enough to restore every double.
const std::size_t RESULT_DIGITS = 17;
// Results files are not tied to a server record until the server says so.
const int UNREGISTERED_WEB_DB_ID = -1;

void EmitEntry(YAML::Emitter& emitter, const char* key, double value) {
    emitter << YAML::Key << key << YAML::Value << value;
}

void EmitTestResults(YAML::Emitter& emitter, const Baseline& b, int first, int last) {
    for (int test = first; test <= last; test++)
        EmitEntry(emitter, TEST_CATALOG[test].resultsKey, b.mTestResults[test]);
}

void EmitSubResults(YAML::Emitter& emitter, const Baseline& b, int testNumber) {
    const TestDescriptor& test = TEST_CATALOG[testNumber];
    const double* values = SubResultsOf(b, testNumber);
    for (int k = 0; k < test.subResultCount; k++) {
        EmitEntry(emitter, test.subResults[k].resultsKey, values[test.subResults[k].slot]);
    }
}

std::string ProcessorDescription(const Baseline& b) {
    return "ARM " + b.mProcessor + " " + std::to_string(b.mNumCores) + " Core " + std::to_string(b.mCpuFrequency) +
           " MHz";
}

}  // namespace

namespace YAML {

void EmitBaselineInfo(YAML::Emitter& emmiter, const Baseline& b) {
    emmiter << Key << "BaselineInfo" << Value << BeginMap;
    emmiter << Key << "WebDBID" << Value << UNREGISTERED_WEB_DB_ID;
    emmiter << Key << "TimeStamp" << Value << b.mTimeStamp;
    emmiter << EndMap;
}

void EmitVersionInfo(YAML::Emitter& emmiter, const Baseline& b) {
    emmiter << Key << "Version" << Value << BeginMap;
    emmiter << Key << "Major" << Value << b.mMajorVersion;
    emmiter << Key << "Minor" << Value << b.mMinorVersion;
    emmiter << Key << "Build" << Value << b.mBuild;
    // The server expects an empty name here whatever the build is called.
    emmiter << Key << "SpecialBuildName" << Value << std::string();
    emmiter << Key << "oxArchitecture" << Value << (b.mArchitecture + "_linux");
    emmiter << EndMap;
}

void EmitOXResults(YAML::Emitter& emmiter, const Baseline& b) {
    emmiter << Key << "Results" << Value << BeginMap;
    // The server decides completeness from the values themselves.
    emmiter << Key << "Results Complete" << Value << true;
    emmiter << Key << "NumTestProcesses" << Value << b.mNumTestProcesses;
    EmitTestResults(emmiter, b, CPU_TEST_INTEGER, CPU_TEST_SIMD);
    // The file lists the kernels' figures before encryption's.
    EmitSubResults(emmiter, b, CPU_TEST_SIMD);
    EmitSubResults(emmiter, b, CPU_TEST_ENCRYPTION);
    EmitTestResults(emmiter, b, MEMORY_TEST_DATABASE, MEMORY_TEST_THREADED);
    EmitEntry(emmiter, "SUMM_CPU", b.mCpuTresk);
    EmitEntry(emmiter, "SUMM_ME", b.mMemTresk);
    emmiter << EndMap;
}

void EmitSystemInfo(YAML::Emitter& emmiter, const Baseline& b) {
    emmiter << Key << "SystemInformation" << Value << BeginMap;
    emmiter << Key << "OSName" << Value << b.mOS;
    emmiter << Key << "Kernel" << Value << b.mKernel;
    emmiter << Key << "Device" << Value << b.mDeviceModel;
    emmiter << Key << "Processor" << Value << ProcessorDescription(b);
    emmiter << Key << "NumSockets" << Value << b.mNumSockets;
    emmiter << Key << "Manufacturer" << Value << b.mManufacturer;
    emmiter << Key << "NumCores" << Value << b.mNumCores;
    emmiter << Key << "NumLogicals" << Value << b.mNumLogicals;
    emmiter << Key << "CPUFrequency" << Value << b.mCpuFrequency;
    emmiter << Key << "Memory" << Value << b.mMemory;
    emmiter << EndMap;
}

YAML::Emitter& operator<<(YAML::Emitter& emmiter, const Baseline& b) {
    emmiter << BeginMap;
    EmitBaselineInfo(emmiter, b);
    EmitVersionInfo(emmiter, b);
    EmitOXResults(emmiter, b);
    EmitSystemInfo(emmiter, b);
    emmiter << EndMap;
    return emmiter;
}

}  // namespace YAML

bool Baseline::Save(std::string filePath) {
    ReplacementFile file(filePath);
    std::string error;
    if (!file.Open(error)) {
        std::cerr << "Failed to open baseline file\n";
        return false;
    }
    // The file carries the time it was saved.
    mTimeStamp = GetTimeStamp();

    YAML::Emitter emitter;
    emitter.SetDoublePrecision(RESULT_DIGITS);
    emitter << *this;
    if (!emitter.good()) {
        std::cerr << "Failed to produce the results text: " << emitter.GetLastError() << "\n";
        return false;
    }
    std::string contents(emitter.c_str(), emitter.size());
    contents += RESULTS_CHECKSUM_SEPARATOR;
    contents += ResultsFileChecksum(emitter.c_str(), emitter.size());

    if (!file.Commit(contents, error)) {
        std::cerr << "Failed to write baseline file: " << error << "\n";
        return false;
    }
    return true;
}

namespace {

const int MAX_FILE_NUMBER = 999;

int DrawFileNumber() {
    std::uniform_int_distribution<int> draw(0, MAX_FILE_NUMBER);
    try {
        std::random_device device("default");
        return draw(device);
    } catch (const std::exception&) {
        // No random source: the clock still keeps two saves within one
        // second apart most of the time.
        std::minstd_rand fallback(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
        return draw(fallback);
    }
}

}  // namespace

std::string ResultsFileName(uint64_t timeStamp) {
    return "BL_" + std::to_string(timeStamp) + std::to_string(DrawFileNumber()) + ".ox";
}
