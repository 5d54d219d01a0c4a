/*
 * Signs evidence text, splits it again into JSON and signature, and checks that a document names
 * the right results file. SignedEvidenceText and SplitEvidenceText must agree byte for byte on
 * what is hashed: everything before the separator. EvidenceBindingProblem is a separate step, as a
 * matching signature alone does not say which results file the evidence belongs to.
 */
#include "sidecar/EvidenceSignature.h"

#include <cstring>

#include "common/TextCheck.h"
#include "results/Checksum.h"
#include "results/ResultsFile.h"

namespace {

// Lets a stored checksum match whether or not its line ends with a line break, CRLF or spaces.
std::string WithoutTrailingSpace(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string TextField(const nlohmann::json& document, const char* key) {
    auto field = document.find(key);
    return field != document.end() && field->is_string() ? field->get<std::string>() : "";
}

}  // namespace

const char* EvidenceSignatureName(EvidenceSignature signature) {
    switch (signature) {
    case EvidenceSignature::Signed:
        return "signed";
    case EvidenceSignature::Mismatch:
        return "checksum mismatch";
    default:
        return "unsigned";
    }
}

std::string SignedEvidenceText(const nlohmann::ordered_json& document, const std::string& salt) {
    // Texts from the machine may hold bytes that are not UTF-8: replaced, never
    // fatal; and the file may be printed on a terminal.
    std::string text =
        JsonWithEscapedControls(document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    return text + RESULTS_CHECKSUM_SEPARATOR + SaltedResultsFileChecksum(text.data(), text.size(), salt) + "\n";
}

EvidenceText SplitEvidenceText(std::string contents, const std::string& salt) {
    EvidenceText text;
    // JSON writes a line break inside a string as "\n", so the separator
    // can only be the checksum line.
    size_t separator = contents.rfind(RESULTS_CHECKSUM_SEPARATOR);
    if (separator == std::string::npos) {
        text.json = std::move(contents);
        return text;
    }
    // The stored checksum is copied out before the resize cuts it off. What remains is exactly the
    // text that SignedEvidenceText hashed.
    std::string stored = WithoutTrailingSpace(contents.substr(separator + std::strlen(RESULTS_CHECKSUM_SEPARATOR)));
    contents.resize(separator);
    text.signature = stored == SaltedResultsFileChecksum(contents.data(), contents.size(), salt)
                         ? EvidenceSignature::Signed
                         : EvidenceSignature::Mismatch;
    text.json = std::move(contents);
    return text;
}

std::string EvidenceBindingProblem(const nlohmann::json& document, const std::string& resultsChecksum) {
    std::string name = TextField(document, "results_file");
    std::string checksum = TextField(document, "results_checksum");
    // Tested before the comparison: an absent checksum reads as "" and would otherwise match a
    // results file whose stored checksum is empty too.
    if (checksum.empty()) return "it names no results file";
    if (checksum == WithoutTrailingSpace(resultsChecksum)) return "";
    return name.empty() ? "it belongs to another results file" : "it belongs to another results file (" + name + ")";
}
