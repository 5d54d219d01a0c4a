/*
 * Checks a results file against the checksum stored behind its YAML text. VerifyResultsFile reads
 * through ReadSignedResultsText, which loads the file, has SplitSignedResultsText cut it in two
 * and compares the stored checksum with one computed over the YAML part. The outcome becomes a
 * printed line and a status number.
 */
#include <cerrno>
#include <cstring>

#include "common/InputFile.h"
#include "common/TextCheck.h"
#include "results/Checksum.h"
#include "results/ResultsFile.h"

namespace {

enum VerifyStatus { VERIFY_OK = 0, VERIFY_MISMATCH = 1, VERIFY_UNREADABLE = 2 };

// No results file comes near this size; anything larger is not one.
const size_t LARGEST_RESULTS_FILE = 1024 * 1024;

}  // namespace

SignedTextOutcome ReadSignedResultsText(const std::string& path, SignedResultsText& text, std::string& error) {
    std::string contents;
    std::string reason;
    InputFileOutcome outcome = ReadInputFile(path, LARGEST_RESULTS_FILE, contents, reason);
    if (outcome != InputFileOutcome::Read) {
        // A missing file is reported in the system's wording for ENOENT, whatever reason came back
        // with the outcome.
        if (outcome == InputFileOutcome::Missing) reason = std::strerror(ENOENT);
        error = "Cannot read results file '" + path + "': " + reason;
        return SignedTextOutcome::Unreadable;
    }
    if (!SplitSignedResultsText(std::move(contents), text)) {
        error = "No checksum line in '" + path + "'";
        return SignedTextOutcome::NoChecksumLine;
    }
    // A mismatch still returns Read, so callers must look at checksumMatches as well as the
    // outcome.
    text.checksumMatches = text.storedChecksum == ResultsFileChecksum(text.yaml.data(), text.yaml.size());
    return SignedTextOutcome::Read;
}

bool SplitSignedResultsText(std::string contents, SignedResultsText& text) {
    // The last separator: the YAML text may itself contain the word.
    size_t separator = contents.rfind(RESULTS_CHECKSUM_SEPARATOR);
    // Nothing has been written to `text` yet when the separator is absent.
    if (separator == std::string::npos) return false;
    // Everything behind the separator is kept, a trailing newline included, and copied before the
    // resize cuts it off.
    text.storedChecksum = contents.substr(separator + std::strlen(RESULTS_CHECKSUM_SEPARATOR));
    contents.resize(separator);
    text.yaml = std::move(contents);
    return true;
}

int VerifyResultsFile(const std::string& path, std::ostream& out, std::ostream& err) {
    SignedResultsText text;
    std::string error;
    if (ReadSignedResultsText(path, text, error) != SignedTextOutcome::Read) {
        // The name came from the command line: shown, never acted on.
        err << VisibleText(error) << "\n";
        return VERIFY_UNREADABLE;
    }
    if (text.checksumMatches) {
        out << "checksum OK\n";
        return VERIFY_OK;
    }
    out << "checksum MISMATCH\n";
    return VERIFY_MISMATCH;
}
