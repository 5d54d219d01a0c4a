#include "results/ResultsFileReader.h"

#include <yaml-cpp/yaml.h>

#include <cstdio>

#include "results/ResultsFile.h"
#include "results/TestCatalog.h"

namespace {

// Thrown inside this file only, while the document is taken apart.
struct NotResultsFile {
    std::string reason;
};

YAML::Node Section(const YAML::Node& document, const char* key) {
    // A missing key gives a node that is not defined, whose type may not be asked.
    YAML::Node section = document[key];
    if (!section.IsDefined() || !section.IsMap()) throw NotResultsFile{std::string("no ") + key + " section"};
    return section;
}

template <typename Value>
Value Entry(const YAML::Node& section, const char* key) {
    YAML::Node node = section[key];
    if (!node.IsDefined() || !node.IsScalar()) throw NotResultsFile{std::string("no ") + key + " entry"};
    try {
        return node.as<Value>();
    } catch (const YAML::Exception&) {
        throw NotResultsFile{std::string("the ") + key + " entry is not a number"};
    }
}

// Text entries describe the machine; a file that lacks one is still read.
std::string TextEntry(const YAML::Node& section, const char* key) {
    YAML::Node node = section[key];
    return node.IsDefined() && node.IsScalar() ? node.Scalar() : std::string();
}

// Where a stored file's composite scores are kept, by TEST_GROUP.
double StoredResults::*const STORED_GROUP_SCORES[NUM_TEST_GROUPS] = {&StoredResults::cpuTresk,
                                                                     &StoredResults::memTresk};

void ReadTestResults(const YAML::Node& section, StoredResults& results) {
    for (const TestDescriptor& test : TEST_CATALOG) {
        results.testResults[test.number] = Entry<double>(section, test.resultsKey);
        double* subResults = SubResultsOf(results, test.number);
        for (int k = 0; k < test.subResultCount; k++) {
            subResults[test.subResults[k].slot] = Entry<double>(section, test.subResults[k].resultsKey);
        }
    }
    results.numTestProcesses = Entry<int>(section, "NumTestProcesses");
    for (const TestGroupDescriptor& group : TEST_GROUPS) {
        results.*STORED_GROUP_SCORES[group.number] = Entry<double>(section, group.resultsKey);
    }
}

void ReadMachine(const YAML::Node& system, const YAML::Node& version, MachineDescription& machine) {
    machine.processor = TextEntry(system, "Processor");
    machine.manufacturer = TextEntry(system, "Manufacturer");
    machine.device = TextEntry(system, "Device");
    machine.os = TextEntry(system, "OSName");
    machine.kernel = TextEntry(system, "Kernel");
    machine.architecture = TextEntry(version, "oxArchitecture");
    machine.numSockets = Entry<int>(system, "NumSockets");
    machine.numCores = Entry<int>(system, "NumCores");
    machine.numLogicals = Entry<int>(system, "NumLogicals");
    machine.cpuFrequency = Entry<int>(system, "CPUFrequency");
    machine.memory = Entry<long>(system, "Memory");
}

void ReadDocument(const std::string& yaml, StoredResults& results) {
    YAML::Node document;
    try {
        document = YAML::Load(yaml);
    } catch (const YAML::Exception& error) {
        throw NotResultsFile{"not YAML (" + error.msg + ")"};
    }
    if (!document.IsMap()) throw NotResultsFile{"not a YAML map"};
    results.timeStamp = Entry<uint64_t>(Section(document, "BaselineInfo"), "TimeStamp");
    ReadTestResults(Section(document, "Results"), results);
    ReadMachine(Section(document, "SystemInformation"), Section(document, "Version"), results.machine);
}

}  // namespace

bool ReadResultsFile(const std::string& path, StoredResults& results, std::string& error) {
    SignedResultsText text;
    SignedTextOutcome outcome = ReadSignedResultsText(path, text, error);
    if (outcome == SignedTextOutcome::NoChecksumLine) error = "'" + path + "' is not a results file: no checksum line";
    if (outcome != SignedTextOutcome::Read) return false;
    StoredResults read;
    std::string reason;
    if (!ParseResultsDocument(text.yaml, read, reason)) {
        error = "'" + path + "' is not a results file: " + reason;
        return false;
    }
    read.path = path;
    read.checksum = text.checksumMatches ? ChecksumStatus::Verified : ChecksumStatus::Mismatch;
    results = read;
    return true;
}

bool ParseResultsDocument(const std::string& yaml, StoredResults& results, std::string& reason) {
    StoredResults read;
    try {
        ReadDocument(yaml, read);
    } catch (const NotResultsFile& refusal) {
        reason = refusal.reason;
        return false;
    } catch (const YAML::Exception& unexpected) {
        reason = unexpected.msg;
        return false;
    }
    results = read;
    return true;
}

const char* ChecksumStatusText(ChecksumStatus status) {
    return status == ChecksumStatus::Verified ? "verified" : "MISMATCH";
}

double* SubResultsOf(StoredResults& results, int testNumber) {
    return SubResultArray(testNumber, results.encryptionSubResults, results.simdSubResults);
}

const double* SubResultsOf(const StoredResults& results, int testNumber) {
    return SubResultArray(testNumber, results.encryptionSubResults, results.simdSubResults);
}

double GroupScore(const StoredResults& results, int group) { return results.*STORED_GROUP_SCORES[group]; }

std::string TimeStampText(uint64_t timeStamp) {
    std::string digits = std::to_string(timeStamp);
    if (digits.size() != 14) return digits;
    return digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2) + " " + digits.substr(8, 2) +
           ":" + digits.substr(10, 2) + ":" + digits.substr(12, 2);
}
