/*
 * Turns an uploaded results file into a stored record and a text reply. BeginRegistration reads
 * and checks the file and notes whether evidence lies beside it; FinishRegistration reads that
 * evidence, stores the record and then puts the files away. The BegunRegistration passed between
 * them carries either a finished refusal or what the second step needs. The reply is turned into
 * body text and an HTTP status separately, both from its status field.
 */
#include "server/registration/Registration.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>
#include <malloc.h>

#include "compare/Comparison.h"
#include "results/Checksum.h"
#include "results/ResultsFile.h"
#include "server/registration/ResultsValidation.h"
#include "server/registration/UploadedEvidence.h"
#include "server/registration/UploadedFile.h"

namespace {

struct StatusHttp {
    RegistrationStatus status;
    int httpStatus;
};

const StatusHttp HTTP_STATUSES[] = {
    {RegistrationStatus::Registered, 200},   {RegistrationStatus::BadRequest, 400},
    {RegistrationStatus::NoSuchUpload, 404}, {RegistrationStatus::NotAcceptable, 422},
    {RegistrationStatus::StoreFailed, 503},
};

// Must stay an array, not a pointer: RefusalReasonInReply takes the prefix length from its sizeof.
const char REFUSED[] = "Success: false\n";
// The store's own reason goes to the log only.
const char STORE_UNAVAILABLE[] = "the results could not be stored just now; please try again later";

RegistrationReply Refusal(RegistrationStatus status, const std::string& reason) {
    RegistrationReply reply;
    reply.status = status;
    reply.reason = reason;
    return reply;
}

// Gives 64 lowercase hex digits; the false asks the encoder for lowercase. Each Crypto++ filter
// owns the one attached to it, so the objects made with new are freed with the source. The digest
// is held by reference and has to outlive the chain, hence the separate variable.
std::string Sha256Hex(const std::string& contents) {
    std::string hex;
    CryptoPP::SHA256 digest;
    CryptoPP::StringSource(
        contents, true,
        new CryptoPP::HashFilter(digest, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), false)));
    return hex;
}

// The file's results and its stored checksum, or a refusal saying why they
// are not acceptable.
bool AcceptableResults(const UploadedFile& file, const std::string& salt, StoredResults& results,
                       std::string& storedChecksum, std::string& reason) {
    SignedResultsText text;
    if (!SplitSignedResultsText(file.contents, text)) {
        reason = "not a results file: no checksum line";
        return false;
    }
    // Checked before parsing, so a text whose checksum does not fit the salt is turned away
    // without building a document from it.
    if (text.storedChecksum != SaltedResultsFileChecksum(text.yaml.data(), text.yaml.size(), salt)) {
        reason = "the checksum does not match: the file was changed or made by another build";
        return false;
    }
    if (!ParseResultsDocument(text.yaml, results, reason, DocumentRules::Service)) {
        reason = "not a results file: " + reason;
        return false;
    }
    // An empty text means no problem was found. The path, the checksum status and storedChecksum
    // are set only past this point, so a caller must not use them after a false return.
    reason = ResultsProblem(results);
    if (!reason.empty()) return false;
    results.path = file.name;
    results.checksum = ChecksumStatus::Verified;
    storedChecksum = text.storedChecksum;
    return true;
}

// Puts away the results file and the evidence file read with it, both
// under the result's DBId; the reasons of what failed, for the log.
std::string PutAway(const RegistrationSettings& settings, const UploadedFile& file, const UploadedEvidence& evidence,
                    int64_t dbId) {
    std::string notes;
    std::string reason;
    // The two files are tried independently: a failure with the first does not keep the second
    // from being put away. Failures become notes joined with "; " and do not undo the
    // registration, which is already stored by then.
    if (!PutAwayUploadedFile(settings.uploadDirectory, file, settings.archiveDirectory, std::to_string(dbId), reason)) {
        notes = reason;
    }
    if (evidence.read && !PutAwayUploadedFile(settings.uploadDirectory, evidence.file, settings.archiveDirectory,
                                              std::to_string(dbId), reason)) {
        notes += (notes.empty() ? "" : "; ") + reason;
    }
    return notes;
}

// Why evidence that held up is not stored with results stored before.
std::string EvidenceOfStoredResults(const UploadedEvidence& evidence, const ResultRecord& stored) {
    return evidence.file.name + ": these results were registered before (as " +
           std::to_string(stored.dbId) + ") " +
           (stored.evidence.present ? "with evidence, which they keep"
                                    : "without evidence, and results keep what they were first registered with");
}

}  // namespace

BegunRegistration BeginRegistration(const std::string& userFile, const RegistrationSettings& settings) {
    BegunRegistration begun;
    begun.userFile = userFile;
    // Set before anything is checked, so each early return below is a refusal; it is cleared once
    // the results have been accepted.
    begun.refused = true;
    std::string reason;
    UploadOutcome upload = ReadUploadedFile(settings.uploadDirectory, userFile, begun.file, reason);
    if (upload == UploadOutcome::BadName) begun.refusal = Refusal(RegistrationStatus::BadRequest, reason);
    if (upload == UploadOutcome::Missing) begun.refusal = Refusal(RegistrationStatus::NoSuchUpload, reason);
    if (upload == UploadOutcome::Refused) begun.refusal = Refusal(RegistrationStatus::NotAcceptable, reason);
    if (upload != UploadOutcome::Read) return begun;
    if (!AcceptableResults(begun.file, settings.salt, begun.record.results, begun.storedChecksum, reason)) {
        // A hostile document may have made this thread's memory arena grow;
        // what it freed goes back to the system instead of staying with
        // the thread for good.
        malloc_trim(0);
        begun.refusal = Refusal(RegistrationStatus::NotAcceptable, reason);
        return begun;
    }
    begun.refused = false;
    begun.record.processorModel = ProcessorModel(begun.record.results.machine);
    // Hashes the whole upload, checksum line included, not just the results text.
    begun.record.contentHash = Sha256Hex(begun.file.contents);
    // Looks for evidence without reading it; the costly reading waits for FinishRegistration.
    begun.evidenceUploaded = EvidenceUploaded(settings.uploadDirectory, userFile);
    return begun;
}

// Call it once for each begun registration: it fills in the record held there and moves or removes
// the upload. A refusal from the first step is passed on unchanged, before the store or the files
// are touched.
RegistrationReply FinishRegistration(BegunRegistration& begun, const RegistrationSettings& settings,
                                     ResultStore& store) {
    if (begun.refused) return begun.refusal;
    ResultRecord& record = begun.record;
    UploadedEvidence evidence;
    if (begun.evidenceUploaded) {
        evidence = ReadEvidenceOfUpload(settings.uploadDirectory, begun.userFile, settings.salt, begun.storedChecksum);
    }
    // Without uploaded evidence this assigns a default value, and the results are registered all
    // the same.
    record.evidence = evidence.evidence;

    RegistrationReply reply;
    std::string reason;
    if (!store.Register(record, reply.stored, reason)) {
        // The upload stays where it is, so the same request can be made again.
        return Refusal(RegistrationStatus::StoreFailed, "the results could not be stored: " + reason);
    }
    // From here on the record is read as Register left it: the DBId, the salt and the evidence
    // flag come from there. For results stored before, that flag tells whether the earlier
    // registration had evidence, not whether this upload did.
    reply.status = RegistrationStatus::Registered;
    reply.dbId = record.dbId;
    reply.filenameSalt = record.filenameSalt;
    reply.withEvidence = record.evidence.present;
    if (record.implausible) reply.implausibleReason = record.implausibleReason;
    if (evidence.outcome == EvidenceOutcome::LeftOut) reply.evidenceNote = evidence.reason;
    // Evidence can hold up and still not be stored, when the results were registered earlier.
    // Evidence left out for its own faults has its reason set just above, so the two notes do not
    // overwrite each other.
    if (evidence.outcome == EvidenceOutcome::Accepted && reply.stored == Registration::AlreadyStored) {
        reply.evidenceNote = EvidenceOfStoredResults(evidence, record);
    }
    // Has to follow Register, because the files are put away under the DBId.
    reply.note = PutAway(settings, begun.file, evidence, record.dbId);
    if (evidence.read) {
        // An evidence file may have been large, and its parsing larger: what
        // they took goes back to the system, not to this thread's arena.
        std::string().swap(evidence.file.contents);
        // Comes after the swap, which really gives up the string's buffer where clear() could keep
        // it; trimming first would miss that memory.
        malloc_trim(0);
    }
    return reply;
}

RegistrationReply RegisterUpload(const std::string& userFile, const RegistrationSettings& settings,
                                 ResultStore& store) {
    BegunRegistration begun = BeginRegistration(userFile, settings);
    return FinishRegistration(begun, settings, store);
}

std::string RegistrationReplyText(const RegistrationReply& reply) {
    // Tested before the general refusal, whose line would send reply.reason, here the store's own
    // text, to the client.
    if (reply.status == RegistrationStatus::StoreFailed) return REFUSED + std::string(STORE_UNAVAILABLE) + "\n";
    if (reply.status != RegistrationStatus::Registered) return REFUSED + reply.reason + "\n";
    // The program reads the words it knows and passes over the rest.
    std::string text = "Success: true\nDBId: " + std::to_string(reply.dbId) +
                       "\nfilenameSalt: " + std::to_string(reply.filenameSalt) + "\n";
    if (!reply.evidenceNote.empty()) text += "Evidence: left out: " + reply.evidenceNote + "\n";
    if (!reply.implausibleReason.empty()) text += "Implausible: " + reply.implausibleReason + "\n";
    return text;
}

// A status missing from the table is answered with 500, so a new RegistrationStatus needs an entry
// there.
int RegistrationHttpStatus(const RegistrationReply& reply) {
    for (const StatusHttp& entry : HTTP_STATUSES) {
        if (entry.status == reply.status) return entry.httpStatus;
    }
    return 500;
}

// Undoes the refusal form of RegistrationReplyText: the prefix is 15 characters, and one final
// newline is removed, so "Success: false\nno checksum line\n" gives "no checksum line". A text
// shorter than the prefix compares as different and gives an empty result.
std::string RefusalReasonInReply(const std::string& replyText) {
    size_t prefix = sizeof REFUSED - 1;
    if (replyText.compare(0, prefix, REFUSED) != 0) return std::string();
    std::string reason = replyText.substr(prefix);
    if (!reason.empty() && reason.back() == '\n') reason.pop_back();
    return reason;
}
