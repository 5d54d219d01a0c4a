#pragma once
// The registration request: the uploaded results file named by the
// request is read, its checksum checked with the service's salt, taken
// apart and checked field by field, stored with the evidence file uploaded
// beside it when that one holds up (UploadedEvidence), and then both are
// put away. The reply is
// the text the program reads: "Success: true", "DBId: N", "filenameSalt: M"
// (with "Evidence: left out: ..." when evidence came with it and was not
// stored, and "Implausible: REASON" for a result far outside its model's),
// or "Success: false" and one line saying why.

#include <cstdint>
#include <string>

#include "server/registration/UploadedFile.h"
#include "server/storage/ResultStore.h"

struct RegistrationSettings {
    std::string uploadDirectory;
    std::string archiveDirectory;  // empty: registered files are removed
    std::string salt;              // the program's checksum salt
};

enum class RegistrationStatus { Registered, BadRequest, NoSuchUpload, NotAcceptable, StoreFailed };

struct RegistrationReply {
    RegistrationStatus status = RegistrationStatus::BadRequest;
    Registration stored = Registration::Stored;  // when Registered
    int64_t dbId = 0;
    int filenameSalt = 0;
    std::string reason;  // when refused: one line (for StoreFailed, the store's, for the log only)
    std::string note;    // for the log only: a registered file that could not be put away
    // Why the evidence uploaded with it was not stored ("" when there was
    // none, or it was stored): refused, or these results were stored before
    // and keep what they were first registered with.
    std::string evidenceNote;
    bool withEvidence = false;  // the result is stored with evidence
    // Why the result is implausible for its model ("" when it is not):
    // stored all the same, and said in the reply.
    std::string implausibleReason;
};

RegistrationReply RegisterUpload(const std::string& userFile, const RegistrationSettings& settings, ResultStore& store);

// The same in two steps, so that the service can read evidence files (costly
// in time and memory, so a few at a time) apart from its other work:
// BeginRegistration reads and checks the results file and looks whether an
// evidence file lies beside it; FinishRegistration reads that one, stores
// the results and puts the files away.
struct BegunRegistration {
    bool refused = false;
    RegistrationReply refusal;  // when refused
    std::string userFile;
    UploadedFile file;
    ResultRecord record;
    std::string storedChecksum;
    bool evidenceUploaded = false;  // something lies under the evidence file's name
};

BegunRegistration BeginRegistration(const std::string& userFile, const RegistrationSettings& settings);
RegistrationReply FinishRegistration(BegunRegistration& begun, const RegistrationSettings& settings,
                                     ResultStore& store);

// The reply's body. A store failure is answered with a fixed reason: the
// store's own may name the database and its error.
std::string RegistrationReplyText(const RegistrationReply& reply);

// The reason line of a refusal's reply body; empty for any other text.
std::string RefusalReasonInReply(const std::string& replyText);

// The HTTP status that goes with it.
int RegistrationHttpStatus(const RegistrationReply& reply);
