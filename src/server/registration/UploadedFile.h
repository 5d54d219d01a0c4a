#pragma once
// The uploaded results file a registration names: its name checked, read
// from the upload directory without following links or blocking, and put
// away (archived or removed) once it is registered.

#include <sys/types.h>

#include <string>

// Results files are a few kilobytes; anything near this is not one.
extern const off_t LARGEST_UPLOAD_BYTES;
// A run of all tests a hundred times over, with a board's thermal zones,
// leaves an evidence file of a few MiB; a larger one is not one.
extern const off_t LARGEST_EVIDENCE_BYTES;

// True for "BL_" + 1 to 40 digits + ".ox" and nothing else: no path, no
// other characters.
bool IsResultsFileName(const std::string& name);

struct UploadedFile {
    std::string name;
    std::string contents;
    dev_t device = 0;  // identify what was read, so only that file is put away
    ino_t inode = 0;
};

enum class UploadOutcome { Read, BadName, Missing, Refused };

// Reads `name` from `directory`; otherwise a one-line reason for the reply
// ("no uploaded file named ...", "... is larger than 512 KiB", ...).
UploadOutcome ReadUploadedFile(const std::string& directory, const std::string& name, UploadedFile& file,
                               std::string& reason);

// The evidence file the program uploads beside a results file:
// "<results file name>.json".
std::string EvidenceFileName(const std::string& resultsName);

// Reads the evidence file of the results file `resultsName` (a name
// IsResultsFileName accepts) from `directory`, as ReadUploadedFile reads a
// results file, up to LARGEST_EVIDENCE_BYTES. Missing when there is none.
UploadOutcome ReadUploadedEvidence(const std::string& directory, const std::string& resultsName, UploadedFile& file,
                                   std::string& reason);

// Whether anything lies under the evidence file's name beside the results
// file `resultsName` (read nothing: a quick look before the costly read).
bool EvidenceUploaded(const std::string& directory, const std::string& resultsName);

// After registration: moves the file into `archiveDirectory` as
// "<prefix>-<name>" (across file systems, by a synced copy of the bytes that
// were read, then removing the upload), or removes it when
// `archiveDirectory` is empty. Leaves
// a file alone that is no longer the one read (replaced by a new upload of
// the same name). False with the reason when the move or removal failed.
bool PutAwayUploadedFile(const std::string& directory, const UploadedFile& file, const std::string& archiveDirectory,
                         const std::string& prefix, std::string& reason);
