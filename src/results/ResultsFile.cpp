#include "results/ResultsFile.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>
#include <vector>

#include "common/ReplacementFile.h"
#include "results/Checksum.h"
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
    const TestGroupDescriptor& cpu = TEST_GROUPS[CPU_TEST_GROUP];
    const TestGroupDescriptor& memory = TEST_GROUPS[MEMORY_TEST_GROUP];
    EmitTestResults(emmiter, b, cpu.firstTest, cpu.lastTest);
    // The file lists the kernels' figures before encryption's.
    EmitSubResults(emmiter, b, CPU_TEST_SIMD);
    EmitSubResults(emmiter, b, CPU_TEST_ENCRYPTION);
    EmitTestResults(emmiter, b, memory.firstTest, memory.lastTest);
    for (const TestGroupDescriptor& group : TEST_GROUPS) EmitEntry(emmiter, group.resultsKey, b.*group.score);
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

namespace {

enum class SaveOutcome { Saved, NameTaken, Failed };

// Writes the checksummed record at path; with Existing::Keep, a file already
// of that name is left alone and reported as NameTaken, silently. A failure
// leaves its message in `problem`.
SaveOutcome SaveRecord(Baseline& b, const std::string& path, ReplacementFile::Existing existing, std::string& problem) {
    ReplacementFile file(path, existing);
    std::string error;
    if (!file.Open(error)) {
        problem = "Failed to open baseline file: " + error;
        return SaveOutcome::Failed;
    }
    // The file carries the time it was saved.
    b.mTimeStamp = GetTimeStamp();

    YAML::Emitter emitter;
    emitter.SetDoublePrecision(RESULT_DIGITS);
    emitter << b;
    if (!emitter.good()) {
        problem = "Failed to produce the results text: " + emitter.GetLastError();
        return SaveOutcome::Failed;
    }
    std::string contents(emitter.c_str(), emitter.size());
    contents += RESULTS_CHECKSUM_SEPARATOR;
    contents += ResultsFileChecksum(emitter.c_str(), emitter.size());

    if (file.Commit(contents, error)) return SaveOutcome::Saved;
    if (file.NameTaken()) return SaveOutcome::NameTaken;
    problem = "Failed to write baseline file: " + error;
    return SaveOutcome::Failed;
}

const int FILE_NUMBERS = 1000;  // 0 to 999

std::string ResultsFileName(uint64_t timeStamp, int number) {
    return "BL_" + std::to_string(timeStamp) + std::to_string(number) + ".ox";
}

// The file numbers in an order drawn from the system's non-deterministic
// source, or, without one, from the clock: two saves within one second still
// pick apart most of the time.
std::vector<int> DrawnFileNumbers() {
    std::vector<int> numbers(FILE_NUMBERS);
    std::iota(numbers.begin(), numbers.end(), 0);
    try {
        std::random_device device("default");
        std::shuffle(numbers.begin(), numbers.end(), device);
    } catch (const std::exception&) {
        std::minstd_rand fallback(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::shuffle(numbers.begin(), numbers.end(), fallback);
    }
    return numbers;
}

}  // namespace

bool Baseline::Save(std::string filePath) {
    std::string problem;
    return Save(filePath, problem);
}

bool Baseline::Save(std::string filePath, std::string& problem) {
    return SaveRecord(*this, filePath, ReplacementFile::Existing::Replace, problem) == SaveOutcome::Saved;
}

bool SaveNewResultsFile(Baseline& b, const std::string& directory, std::string& path, std::string& problem) {
    // Named with the time stamp held before saving refreshes it.
    uint64_t timeStamp = b.mTimeStamp;
    for (int number : DrawnFileNumbers()) {
        path = directory + "/" + ResultsFileName(timeStamp, number);
        SaveOutcome outcome = SaveRecord(b, path, ReplacementFile::Existing::Keep, problem);
        if (outcome != SaveOutcome::NameTaken) return outcome == SaveOutcome::Saved;
    }
    problem = "Failed to open baseline file: every name BL_" + std::to_string(timeStamp) + "<0-999>.ox in " +
              directory + " is taken";
    return false;
}

std::string ResultsFileName(uint64_t timeStamp) { return ResultsFileName(timeStamp, DrawnFileNumbers().front()); }
