#include "sidecar/EvidenceSidecar.h"

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>

#include "common/InputFile.h"
#include "common/TextCheck.h"
#include "results/Checksum.h"
#include "results/ResultsFile.h"
#include "sidecar/EvidenceDocument.h"
#include "sidecar/EvidenceSignature.h"
#include "sidecar/SoakFile.h"

const VerdictMark PLACEMENT_MARK = {"placed on other kinds than #1", "P"};

namespace {

const int SIDECAR_SCHEMA_VERSION = 1;
// A run of all tests a hundred times over, with a board's thermal zones,
// comes to a few MiB; a larger file is not an evidence file.
const size_t LARGEST_SIDECAR = 16 * 1024 * 1024;
// A machine has far fewer kinds than this; a file claiming more is not read further.
const size_t MOST_KINDS = 64;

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

std::vector<std::string> Strings(const json& object, const char* key) {
    std::vector<std::string> strings;
    auto found = object.find(key);
    if (found == object.end() || !found->is_array()) return strings;
    for (const json& item : *found) {
        if (item.is_string()) strings.push_back(item.get<std::string>());
    }
    return strings;
}

std::string StringOr(const json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// The test number of an entry, or -1.
int TestNumber(const json& entry) {
    auto number = entry.find("number");
    if (number == entry.end() || !number->is_number_integer()) return -1;
    int test = number->get<int>();
    return test >= 0 && test < NUM_TESTS ? test : -1;
}

void ReadKind(const json& section, EvidenceSidecar& evidence) {
    if (!section.is_object() || evidence.perKind.size() >= MOST_KINDS) return;
    KindResults kind;
    kind.kind = static_cast<int>(NumberOr(section, "kind", 0));
    kind.kindName = StringOr(section, "kind_name");
    kind.cpus = StringOr(section, "cpus");
    auto tests = section.find("tests");
    if (tests != section.end() && tests->is_array()) {
        for (const json& entry : *tests) {
            int test = entry.is_object() ? TestNumber(entry) : -1;
            if (test < 0) continue;
            kind.figures[test] = NumberOr(entry, "value", 0);
            kind.verdicts[test] = Strings(entry, "verdicts");
        }
    }
    evidence.perKind.push_back(kind);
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
    into.placementKinds = Strings(entry, "placement_kinds");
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
    // A results file that cannot be read binds no signed evidence; an
    // unsigned one needs none.
    SignedResultsText results;
    std::string resultsError;
    ReadSignedResultsText(resultsPath, results, resultsError);
    std::string salt = vgc23eu48cfjtzcb();
    bool read = ParseEvidenceText(std::move(text), salt, results.storedChecksum, evidence, reason);
    std::fill(salt.begin(), salt.end(), '\0');
    if (!read) error = "'" + path + "' " + reason;
    return read;
}

bool ParseEvidenceText(std::string contents, const std::string& salt, const std::string& resultsChecksum,
                       EvidenceSidecar& evidence, std::string& reason) {
    evidence = EvidenceSidecar();
    EvidenceText text = SplitEvidenceText(std::move(contents), salt);
    if (text.signature == EvidenceSignature::Mismatch) {
        reason = "has a checksum that does not match (edited by hand, or signed by another build)";
        evidence.signature = EvidenceSignature::Mismatch;
        return false;
    }
    json document = json::parse(text.json, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        reason = "is not a JSON object";
        return false;
    }
    auto version = document.find("schema_version");
    if (version == document.end() || !version->is_number_integer() || version->get<int>() != SIDECAR_SCHEMA_VERSION) {
        reason = "has no schema_version 1";
        return false;
    }
    if (text.signature == EvidenceSignature::Signed) {
        std::string unbound = EvidenceBindingProblem(document, resultsChecksum);
        if (!unbound.empty()) {
            reason = "is not the evidence of its results file: " + unbound;
            return false;
        }
    }
    EvidenceSidecar read;
    read.present = true;
    read.signature = text.signature;
    auto tests = document.find("tests");
    if (tests != document.end() && tests->is_array()) {
        for (const json& entry : *tests) ReadTest(entry, read);
    }
    auto machine = document.find("machine");
    if (machine != document.end() && machine->is_object()) read.processorKinds = StringOr(*machine, "processor_kinds");
    auto perKind = document.find("per_kind");
    if (perKind != document.end() && perKind->is_array()) {
        for (const json& section : *perKind) ReadKind(section, read);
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

bool PlacedOnOtherKinds(const EvidenceSidecar& a, const EvidenceSidecar& b, int test) {
    if (!a.present || !b.present || test < 0 || test >= NUM_TESTS) return false;
    const std::vector<std::string>& first = a.tests[test].placementKinds;
    const std::vector<std::string>& second = b.tests[test].placementKinds;
    return !first.empty() && !second.empty() && first != second;
}

int VerifyResultsAndEvidence(const std::string& resultsPath, std::ostream& out, std::ostream& err) {
    // A soak file is checked as one; anything else as a results file.
    SoakFile soak;
    std::string soakError;
    SoakFileOutcome soakOutcome = ReadSoakFile(resultsPath, soak, soakError);
    if (soakOutcome == SoakFileOutcome::Read || soakOutcome == SoakFileOutcome::Malformed) {
        return VerifySoakFile(resultsPath, out, err);
    }
    int status = VerifyResultsFile(resultsPath, out, err);
    if (status == 2 || access(SidecarPath(resultsPath).c_str(), F_OK) != 0) return status;
    EvidenceSidecar evidence;
    std::string error;
    if (!ReadEvidenceSidecar(resultsPath, evidence, error)) {
        bool mismatch = evidence.signature == EvidenceSignature::Mismatch;
        out << (mismatch ? "evidence checksum MISMATCH\n" : "evidence not used: " + VisibleText(error) + "\n");
        return 1;
    }
    out << (evidence.signature == EvidenceSignature::Signed ? "evidence checksum OK\n" : "evidence unsigned\n");
    return status;
}
