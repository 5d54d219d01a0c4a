#pragma once
// Reads a saved results file back: the sixteen results, the sub-results, the
// two Tresk scores and the machine description, and whether its checksum
// matches this build's salt. For comparisons and reports of stored runs.

#include <cstdint>
#include <string>

#include "common/Common.h"

enum class ChecksumStatus { Verified, Mismatch };

// The machine as the SystemInformation and Version sections describe it.
struct MachineDescription {
    std::string processor;  // as written: "ARM <name> <cores> Core <MHz> MHz"
    std::string manufacturer;
    std::string device;
    std::string os;
    std::string kernel;
    std::string architecture;  // oxArchitecture, e.g. "armv7l_linux"
    int numSockets = 0;
    int numCores = 0;
    int numLogicals = 0;
    int cpuFrequency = 0;  // MHz
    long memory = 0;       // MiB
};

struct StoredResults {
    std::string path;
    uint64_t timeStamp = 0;  // YYYYMMDDhhmmss
    // The program that wrote it, "10.1 build 1004"; "" when its Version
    // section does not say.
    std::string programVersion;
    int numTestProcesses = 0;
    MachineDescription machine;
    double testResults[NUM_TESTS] = {};
    double simdSubResults[NUM_SIMD_SUBTESTS] = {};              // by CPU_SUBTEST_SIMD
    double encryptionSubResults[NUM_ENCRYPTION_SUBTESTS] = {};  // by CPU_SUBTEST_ENCRYPTION
    double cpuTresk = 0;
    double memTresk = 0;
    ChecksumStatus checksum = ChecksumStatus::Mismatch;
};

// Reads `path`; false with a one-line message naming the file when it cannot
// be read or is not a results file. A file whose checksum does not match is
// still read, with its status set to Mismatch.
bool ReadResultsFile(const std::string& path, StoredResults& results, std::string& error);

// How strictly a results document is read. Both refuse a key written twice
// in one map and nesting no results file has. The program reads the files
// it wrote, of any version; the service takes files from anyone and also
// refuses what the program never writes: keys it does not know, YAML tags,
// anchors, aliases and merge keys, and more than one document.
enum class DocumentRules { Program, Service };

// Takes the YAML part of a results file apart (the checksum is the caller's
// business); false with the reason, without a file name, when it is not the
// document of a results file.
bool ParseResultsDocument(const std::string& yaml, StoredResults& results, std::string& reason,
                          DocumentRules rules = DocumentRules::Program);

// "verified" or "MISMATCH".
const char* ChecksumStatusText(ChecksumStatus status);

// The sub-result array of test 4 or 8 (indexed by slot), nullptr otherwise.
double* SubResultsOf(StoredResults& results, int testNumber);
const double* SubResultsOf(const StoredResults& results, int testNumber);
// The composite score of group `group` (TEST_GROUP) as the file stored it.
double GroupScore(const StoredResults& results, int group);

// "2026-12-15 20:17:51" from 20261215201751; the digits as they are when
// they do not form a date and time.
std::string TimeStampText(uint64_t timeStamp);
