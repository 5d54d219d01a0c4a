#pragma once
// The soak file a soak leaves where results files go
// ("SOAK_<time stamp>.json"): the settings, the machine with its processor
// kinds, what the sampler could see, every run's figure and every sample,
// and the summary. It is signed as the evidence file is (the JSON text,
// then a "Checksum:" line with the salted SHA-1 of that text), so --verify
// tells an edited one, and --report draws one or more of them.

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <vector>

#include "evidence/SoakRecord.h"
#include "evidence/SoakSummary.h"
#include "results/Baseline.h"
#include "sidecar/EvidenceSignature.h"

const int SOAK_SCHEMA_VERSION = 1;

// The summary as JSON: --json's document, and the soak file's "summary".
// Among its keys: burst, sustained, sustained_share,
// slowdown_began_seconds (null when the figure held) and cause (null
// then too).
nlohmann::ordered_json SoakSummaryJson(const SoakSummary& summary, const SoakRecord& record);

// The whole soak file's document.
nlohmann::ordered_json SoakDocument(const Baseline& b, const SoakRecord& record, const SoakSummary& summary);

// "SOAK_<time stamp>.json", the time stamp of the soak's start (UTC, as
// results files have theirs); "-2", "-3", ... before ".json" when a name is taken.
std::string SoakFileName(const SoakRecord& record, int attempt = 1);

// Writes the signed document under a new soak-file name in `directory`,
// never over an existing file; `path` is the name written (or tried last).
// False with the reason.
bool WriteSoakFile(const std::string& directory, const Baseline& b, const SoakRecord& record,
                   const SoakSummary& summary, std::string& path, std::string& error);

// A soak file as read back: its record rebuilt, the machine's description
// as the page shows it, and whether its signature holds.
struct SoakFile {
    std::string path;
    EvidenceSignature signature = EvidenceSignature::Unsigned;
    SoakRecord record;
    std::string processor;  // the machine's processor, model and system, as written
    std::string model;
    std::string os;
    std::string programVersion;
};

enum class SoakFileOutcome {
    Read,        // a soak file (its signature in `signature`, a mismatch included)
    NotSoak,     // something else: not JSON, or JSON without soak_schema_version
    Unreadable,  // missing, a directory, a FIFO, too large
    Malformed,   // a soak file of another version, or one whose document does not hold
};

// Reads `path` (a regular file, opened without waiting, of a bounded size)
// as a soak file; the reason in `error` for the last two outcomes.
SoakFileOutcome ReadSoakFile(const std::string& path, SoakFile& file, std::string& error);

// --verify of a soak file: "soak file checksum OK" (0), "soak file checksum
// MISMATCH" or "soak file unsigned" (1), or why it cannot be read (2).
int VerifySoakFile(const std::string& path, std::ostream& out, std::ostream& err);
