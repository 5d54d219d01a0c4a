#pragma once
// The evidence file the program uploads beside a results file
// ("<results file>.json"): read as the results file is (UploadedFile), its
// signature and binding checked with the service's salt against the results
// file's stored checksum (sidecar/EvidenceSidecar), and every text and
// figure the service keeps checked as a results file's are. Evidence that
// fails any of it is left out: the results register without it.

#include <string>

#include "server/registration/UploadedFile.h"
#include "server/storage/ResultRecord.h"

enum class EvidenceOutcome { Accepted, Missing, LeftOut };

struct UploadedEvidence {
    EvidenceOutcome outcome = EvidenceOutcome::Missing;
    bool read = false;  // the file was read: it is put away with its results file
    UploadedFile file;
    ResultEvidence evidence;  // when Accepted
    std::string reason;       // when LeftOut: one line, naming the file
};

// A parsed evidence document takes many times its file's size (up to 16 MiB):
// the service reads and parses at most this many at once, so that many
// registrations of large ones cannot take gigabytes together.
extern const int EVIDENCE_READ_AT_ONCE;

// The evidence of the results file `resultsName` in `directory`; `salt` is
// the service's, `resultsChecksum` the results file's stored checksum.
// An unsigned evidence file is left out: nothing ties it to these results.
// It reads and parses the whole file: the caller keeps to
// EVIDENCE_READ_AT_ONCE.
UploadedEvidence ReadEvidenceOfUpload(const std::string& directory, const std::string& resultsName,
                                      const std::string& salt, const std::string& resultsChecksum);

// Why the evidence read from a file may not be kept ("" when it may): a
// verdict the program does not give, a figure that is not one, too many
// of anything, a text that is not clean UTF-8. Sets `evidence.clean`.
std::string EvidenceProblem(ResultEvidence& evidence);
