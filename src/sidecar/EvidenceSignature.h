#pragma once
// The evidence file's signature and its binding to one results file. The
// file ends as a results file does: the JSON text, then "\nChecksum: " and
// the salted SHA-1 of that text. The document names the results file it
// belongs to ("results_file") and that file's own checksum
// ("results_checksum"), so a pair cannot be mixed up or either edited by
// hand unnoticed. Files written before signing existed read as "unsigned".

#include <nlohmann/json.hpp>

#include <string>

enum class EvidenceSignature { Signed, Unsigned, Mismatch };

// "signed", "unsigned", "checksum mismatch".
const char* EvidenceSignatureName(EvidenceSignature signature);

// The evidence file's whole text: the document, indented, then its checksum
// line, salted with `salt`.
std::string SignedEvidenceText(const nlohmann::ordered_json& document, const std::string& salt);

// An evidence file's contents cut into its JSON text and signature: with a
// checksum line, the text before it and whether the checksum matches under
// `salt`; without one, the whole contents, Unsigned.
struct EvidenceText {
    std::string json;
    EvidenceSignature signature = EvidenceSignature::Unsigned;
};
EvidenceText SplitEvidenceText(std::string contents, const std::string& salt);

// Why the document does not belong to the results file whose stored
// checksum is `resultsChecksum` ("" when it does): it names another
// file's checksum, or none. The checksum decides, not the name: a pair
// renamed together (a.ox, a.ox.json) still belongs together.
std::string EvidenceBindingProblem(const nlohmann::json& document, const std::string& resultsChecksum);
