/*
 * Turns the evidence file beside a results file into the form the service stores, or into a reason
 * for leaving it out. ReadEvidenceOfUpload reads the file and hands its text to
 * ParseUploadedEvidence, which measures the JSON, parses it against the salt and the results
 * checksum, demands a signature and converts it. EvidenceProblem then checks the converted texts
 * and figures and sets the clean flag. The order matters: the measuring pass must come before the
 * parse whose memory it bounds.
 */
#include "server/registration/UploadedEvidence.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "common/Common.h"
#include "server/registration/ResultsValidation.h"
#include "server/storage/EvidenceTables.h"
#include "server/storage/StoredEvidence.h"
#include "sidecar/EvidenceSidecar.h"

const int EVIDENCE_READ_AT_ONCE = 4;

namespace {

// A machine has far fewer kinds than this.
const size_t MOST_PLACEMENT_KINDS = 64;
const size_t LONGEST_KIND_NAME = 256;
const size_t LONGEST_KINDS_LINE = 1024;
// A document of more values than this is refused by a pass that keeps none
// of them, before it is parsed (a parsed document takes many times its
// file's size). A run of every test a hundred times leaves some hundred
// thousand.
const size_t MOST_JSON_VALUES = 1000000;
const size_t DEEPEST_JSON = 64;

// Counts the values of a JSON text and how deeply they nest, keeping none.
class JsonExtent : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool string(string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
    bool start_object(std::size_t) override { return Open(); }
    // A key is not counted, since its value is counted by its own call: {"a":1,"b":[2,3]} makes 5
    // values (object, 1, array, 2, 3) at a depth of 2.
    bool key(string_t&) override { return true; }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(); }
    bool end_array() override { return Close(); }
    // Malformed text just ends the pass. Unless a limit was already passed it does not count as
    // too large, and the real parse gets to give the reason.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    // Judged from the counters, because a pass that stopped early may have met malformed text
    // instead of a limit.
    bool TooLarge() const { return mValues > MOST_JSON_VALUES || mDeepest > DEEPEST_JSON; }

private:
    // Returning false makes the parser stop, so counting ends at the first value over the limit
    // instead of running through the rest.
    bool Value() { return ++mValues <= MOST_JSON_VALUES; }
    bool Open() {
        // The depth is raised before it is compared, so the outermost array or object is depth 1
        // and a nesting of 64 still passes.
        mDeepest = std::max(mDeepest, ++mDepth);
        return Value() && mDeepest <= DEEPEST_JSON;
    }
    bool Close() {
        mDepth--;
        return true;
    }
    size_t mValues = 0;
    size_t mDepth = 0;
    size_t mDeepest = 0;
};

// True when the text before the checksum line holds more JSON values, or
// nests them deeper, than an evidence file does.
bool TooLargeToParse(const std::string& contents) {
    std::string_view text = contents;
    // The last match is taken, and the leading newline makes it match only at the start of a line.
    // Without such a line the whole text is measured.
    size_t separator = text.rfind("\nChecksum: ");
    if (separator != std::string_view::npos) text = text.substr(0, separator);
    JsonExtent extent;
    nlohmann::json::sax_parse(text, &extent, nlohmann::json::input_format_t::json, false);
    return extent.TooLarge();
}

bool KnownVerdict(const std::string& name) {
    const std::vector<VerdictRow>& rows = VerdictRows();
    return std::any_of(rows.begin(), rows.end(), [&](const VerdictRow& row) { return name == row.name; });
}

std::string TestProblem(int test, TestEvidenceRecord& record) {
    std::string which = "test " + std::to_string(test);
    // Checked before the names, so the loop below runs at most once per known verdict.
    if (record.verdicts.size() > VerdictRows().size()) return which + " has more verdicts than there are";
    for (const std::string& verdict : record.verdicts) {
        if (!KnownVerdict(verdict)) return which + " has a verdict the program does not give";
    }
    if (record.iterations.size() > static_cast<size_t>(MAX_TEST_ITERATIONS)) {
        return which + " has more than " + std::to_string(MAX_TEST_ITERATIONS) + " iterations";
    }
    for (double figure : record.iterations) {
        // A NaN is not less than 0, so it takes isfinite to catch it; 0 is accepted.
        if (!std::isfinite(figure) || figure < 0)
            return which + " has an iteration that is not a figure a run can give";
    }
    if (record.placementKinds.size() > MOST_PLACEMENT_KINDS) return which + " was placed on too many kinds";
    for (const std::string& kind : record.placementKinds) {
        std::string problem = TextProblem("a placement kind", kind, LONGEST_KIND_NAME);
        if (!problem.empty()) return which + ": " + problem;
    }
    return "";
}

// Clean when at least one test was judged and every verdict is clean.
bool AllClean(const ResultEvidence& evidence) {
    bool judged = false;
    for (const TestEvidenceRecord& test : evidence.tests) {
        for (const std::string& verdict : test.verdicts) {
            if (verdict != VerdictName(Verdict::Clean)) return false;
            judged = true;
        }
    }
    return judged;
}

// The file's evidence in the stored form; false with the reason.
bool ParseUploadedEvidence(const UploadedFile& file, const std::string& salt, const std::string& resultsChecksum,
                           ResultEvidence& evidence, std::string& reason) {
    if (TooLargeToParse(file.contents)) {
        reason = "holds more JSON values, or nests them deeper, than an evidence file does";
        return false;
    }
    EvidenceSidecar sidecar;
    bool parsed = ParseEvidenceText(file.contents, salt, resultsChecksum, sidecar, reason);
    if (!parsed) return false;
    // A successful parse does not yet mean a signed file, so the signature state is tested on its
    // own. The reasons here lack a subject: ReadEvidenceOfUpload puts the file's name in front.
    if (sidecar.signature != EvidenceSignature::Signed) {
        reason = "is unsigned: nothing ties it to this results file";
        return false;
    }
    evidence = StoredEvidence(sidecar);
    reason = EvidenceProblem(evidence);
    return reason.empty();
}

}  // namespace

// Overwrites whatever `clean` held: it ends up false when a problem is found, even if the verdicts
// themselves are all clean.
std::string EvidenceProblem(ResultEvidence& evidence) {
    std::string problem = TextProblem("processor_kinds", evidence.processorKinds, LONGEST_KINDS_LINE);
    for (int t = 0; t < NUM_TESTS && problem.empty(); t++) problem = TestProblem(t, evidence.tests[t]);
    evidence.clean = problem.empty() && AllClean(evidence);
    return problem;
}

UploadedEvidence ReadEvidenceOfUpload(const std::string& directory, const std::string& resultsName,
                                      const std::string& salt, const std::string& resultsChecksum) {
    UploadedEvidence upload;
    std::string reason;
    UploadOutcome outcome = ReadUploadedEvidence(directory, resultsName, upload.file, reason);
    if (outcome == UploadOutcome::Missing) return upload;
    // Set ahead of the work, so each return from here on reports LeftOut until the last step
    // replaces it.
    upload.outcome = EvidenceOutcome::LeftOut;
    if (outcome != UploadOutcome::Read) {
        upload.reason = reason;
        return upload;
    }
    // Stays true when the parse below fails, so a file that was read but left out is still put
    // away.
    upload.read = true;
    if (!ParseUploadedEvidence(upload.file, salt, resultsChecksum, upload.evidence, reason)) {
        // The failure may come after the evidence was filled in, so it is reset and no refused
        // text or figure reaches the caller.
        upload.evidence = ResultEvidence();
        upload.reason = upload.file.name + " " + reason;
        return upload;
    }
    upload.outcome = EvidenceOutcome::Accepted;
    return upload;
}
