#include "sidecar/EvidenceSidecar.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "common/InputFile.h"
#include "sidecar/EvidenceDocument.h"

namespace {

const int SIDECAR_SCHEMA_VERSION = 1;
// A run of all tests a hundred times over, with a board's thermal zones,
// comes to a few MiB; a larger file is not an evidence file.
const size_t LARGEST_SIDECAR = 16 * 1024 * 1024;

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
    // Read wide: a number past int's range must not wrap onto a test.
    long long test = number->get<long long>();
    if (number->is_number_unsigned() && number->get<unsigned long long>() >= NUM_TESTS) return;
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
    std::string text;
    std::string reason;
    InputFileOutcome outcome = ReadInputFile(path, LARGEST_SIDECAR, text, reason);
    if (outcome == InputFileOutcome::Missing) return true;
    if (outcome == InputFileOutcome::Refused) {
        error = "cannot read '" + path + "': " + reason;
        return false;
    }
    json document = json::parse(text, nullptr, false);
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
    for (const VerdictRow& row : VerdictRows()) {
        if (*row.mark == '\0') continue;
        if (std::find(verdicts.begin(), verdicts.end(), row.name) != verdicts.end()) marks += row.mark;
    }
    return marks;
}
