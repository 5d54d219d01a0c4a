#include "sidecar/EvidenceSidecar.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sidecar/EvidenceDocument.h"

const VerdictMark VERDICT_MARKS[3] = {{"noisy", "~"}, {"throttled", "T"}, {"reduced", "R"}};

namespace {

const int SIDECAR_SCHEMA_VERSION = 1;

using nlohmann::json;

double NumberOr(const json& object, const char* key, double fallback) {
    auto found = object.find(key);
    return found != object.end() && found->is_number() ? found->get<double>() : fallback;
}

void ReadSpread(const json& spread, TestEvidence& test) {
    if (!spread.is_object()) return;
    test.hasSpread = true;
    test.spread.median = NumberOr(spread, "median", 0);
    test.spread.minimum = NumberOr(spread, "minimum", 0);
    test.spread.maximum = NumberOr(spread, "maximum", 0);
    test.spread.cvPercent = NumberOr(spread, "cv_percent", 0);
}

void ReadTest(const json& entry, EvidenceSidecar& evidence) {
    if (!entry.is_object()) return;
    auto number = entry.find("number");
    if (number == entry.end() || !number->is_number_integer()) return;
    int test = number->get<int>();
    if (test < 0 || test >= NUM_TESTS) return;
    TestEvidence& into = evidence.tests[test];
    auto verdicts = entry.find("verdicts");
    if (verdicts != entry.end() && verdicts->is_array()) {
        for (const json& verdict : *verdicts) {
            if (verdict.is_string()) into.verdicts.push_back(verdict.get<std::string>());
        }
    }
    auto iterations = entry.find("iterations");
    if (iterations != entry.end() && iterations->is_array()) {
        for (const json& figure : *iterations) {
            if (figure.is_number()) into.iterations.push_back(figure.get<double>());
        }
    }
    auto spread = entry.find("spread");
    if (spread != entry.end()) ReadSpread(*spread, into);
}

}  // namespace

bool ReadEvidenceSidecar(const std::string& resultsPath, EvidenceSidecar& evidence, std::string& error) {
    evidence = EvidenceSidecar();
    std::string path = SidecarPath(resultsPath);
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        if (errno == ENOENT) return true;
        error = "cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }
    json document = json::parse(file, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        error = "'" + path + "' is not a JSON object";
        return false;
    }
    auto version = document.find("schema_version");
    if (version == document.end() || !version->is_number_integer() || version->get<int>() != SIDECAR_SCHEMA_VERSION) {
        error = "'" + path + "' has no schema_version 1";
        return false;
    }
    EvidenceSidecar read;
    read.present = true;
    auto tests = document.find("tests");
    if (tests != document.end() && tests->is_array()) {
        for (const json& entry : *tests) ReadTest(entry, read);
    }
    evidence = read;
    return true;
}

std::string VerdictMarks(const std::vector<std::string>& verdicts) {
    std::string marks;
    for (const VerdictMark& mark : VERDICT_MARKS) {
        for (const std::string& verdict : verdicts) {
            if (verdict == mark.verdict) {
                marks += mark.mark;
                break;
            }
        }
    }
    return marks;
}
