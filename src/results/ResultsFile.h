#pragma once
// The YAML results file: four sections streamed by yaml-cpp's emitter, then
// "\nChecksum: " and the salted SHA-1 of the YAML text.

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "results/Baseline.h"

namespace YAML {

// Each writes its section's key and map into an emitter that is inside the
// top-level map.
void EmitBaselineInfo(YAML::Emitter& emmiter, const Baseline& b);
void EmitVersionInfo(YAML::Emitter& emmiter, const Baseline& b);
void EmitOXResults(YAML::Emitter& emmiter, const Baseline& b);
void EmitSystemInfo(YAML::Emitter& emmiter, const Baseline& b);

// The whole document: the top-level map around the four sections.
YAML::Emitter& operator<<(YAML::Emitter& emmiter, const Baseline& b);

}  // namespace YAML

// Separates the YAML text from the checksum digits.
extern const char RESULTS_CHECKSUM_SEPARATOR[];

// A results file cut at its last checksum line.
struct SignedResultsText {
    std::string yaml;  // everything before "\nChecksum: "
    std::string storedChecksum;
    bool checksumMatches = false;  // against this build's salt
};

enum class SignedTextOutcome { Read, Unreadable, NoChecksumLine };

// Cuts a results file's contents at its last checksum line; false when it
// has none. checksumMatches is left for the caller, who knows the salt.
bool SplitSignedResultsText(std::string contents, SignedResultsText& text);

// Reads a results file and checks its checksum; when it cannot be read or
// has no checksum line, says so in a one-line message naming the file.
SignedTextOutcome ReadSignedResultsText(const std::string& path, SignedResultsText& text, std::string& error);

// Checks a results file against this build's salt (the --verify option).
// Prints "checksum OK" and returns 0, or "checksum MISMATCH" and returns 1;
// a file that cannot be read or has no checksum line gets a message on err
// and 2.
int VerifyResultsFile(const std::string& path, std::ostream& out, std::ostream& err);

// "BL_" + time stamp + a random number from 0 to 999 + ".ox": the name every
// saved or submitted results file gets.
std::string ResultsFileName(uint64_t timeStamp);

// Saves the record in `directory` under a results-file name (with the record's
// time stamp from before the save) that no file has yet: a number already
// taken is drawn again, and no existing file is ever replaced. path is the
// name tried last; false, with the message for the person in `problem`,
// when none could be written.
bool SaveNewResultsFile(Baseline& b, const std::string& directory, std::string& path, std::string& problem);
