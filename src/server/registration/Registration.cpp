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

const char REFUSED[] = "Success: false\n";
// The store's own reason goes to the log only.
const char STORE_UNAVAILABLE[] = "the results could not be stored just now; please try again later";

RegistrationReply Refusal(RegistrationStatus status, const std::string& reason) {
    RegistrationReply reply;
    reply.status = status;
    reply.reason = reason;
    return reply;
}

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
    if (text.storedChecksum != SaltedResultsFileChecksum(text.yaml.data(), text.yaml.size(), salt)) {
        reason = "the checksum does not match: the file was changed or made by another build";
        return false;
    }
    if (!ParseResultsDocument(text.yaml, results, reason, DocumentRules::Service)) {
        reason = "not a results file: " + reason;
        return false;
    }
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
    if (!PutAwayUploadedFile(settings.uploadDirectory, file, settings.archiveDirectory, std::to_string(dbId), reason)) {
        notes = reason;
    }
    if (evidence.read && !PutAwayUploadedFile(settings.uploadDirectory, evidence.file, settings.archiveDirectory,
                                              std::to_string(dbId), reason)) {
        notes += (notes.empty() ? "" : "; ") + reason;
    }
    return notes;
}

}  // namespace

RegistrationReply RegisterUpload(const std::string& userFile, const RegistrationSettings& settings,
                                 ResultStore& store) {
    UploadedFile file;
    std::string reason;
    UploadOutcome upload = ReadUploadedFile(settings.uploadDirectory, userFile, file, reason);
    if (upload == UploadOutcome::BadName) return Refusal(RegistrationStatus::BadRequest, reason);
    if (upload == UploadOutcome::Missing) return Refusal(RegistrationStatus::NoSuchUpload, reason);
    if (upload == UploadOutcome::Refused) return Refusal(RegistrationStatus::NotAcceptable, reason);
    ResultRecord record;
    std::string storedChecksum;
    if (!AcceptableResults(file, settings.salt, record.results, storedChecksum, reason)) {
        // A hostile document may have made this thread's memory arena grow;
        // what it freed goes back to the system instead of staying with
        // the thread for good.
        malloc_trim(0);
        return Refusal(RegistrationStatus::NotAcceptable, reason);
    }
    record.processorModel = ProcessorModel(record.results.machine);
    record.contentHash = Sha256Hex(file.contents);
    UploadedEvidence evidence = ReadEvidenceOfUpload(settings.uploadDirectory, userFile, settings.salt, storedChecksum);
    record.evidence = evidence.evidence;

    RegistrationReply reply;
    if (!store.Register(record, reply.stored, reason)) {
        // The upload stays where it is, so the same request can be made again.
        return Refusal(RegistrationStatus::StoreFailed, "the results could not be stored: " + reason);
    }
    reply.status = RegistrationStatus::Registered;
    reply.dbId = record.dbId;
    reply.filenameSalt = record.filenameSalt;
    reply.withEvidence = record.evidence.present;
    if (record.implausible) reply.implausibleReason = record.implausibleReason;
    if (evidence.outcome == EvidenceOutcome::LeftOut) reply.evidenceNote = evidence.reason;
    reply.note = PutAway(settings, file, evidence, record.dbId);
    if (evidence.read) {
        // An evidence file may have been large, and its parsing larger: what
        // they took goes back to the system, not to this thread's arena.
        std::string().swap(evidence.file.contents);
        malloc_trim(0);
    }
    return reply;
}

std::string RegistrationReplyText(const RegistrationReply& reply) {
    if (reply.status == RegistrationStatus::StoreFailed) return REFUSED + std::string(STORE_UNAVAILABLE) + "\n";
    if (reply.status != RegistrationStatus::Registered) return REFUSED + reply.reason + "\n";
    // The program reads the words it knows and passes over the rest.
    std::string implausible = reply.implausibleReason.empty() ? "" : "Implausible: " + reply.implausibleReason + "\n";
    return "Success: true\nDBId: " + std::to_string(reply.dbId) +
           "\nfilenameSalt: " + std::to_string(reply.filenameSalt) + "\n" + implausible;
}

int RegistrationHttpStatus(const RegistrationReply& reply) {
    for (const StatusHttp& entry : HTTP_STATUSES) {
        if (entry.status == reply.status) return entry.httpStatus;
    }
    return 500;
}

std::string RefusalReasonInReply(const std::string& replyText) {
    size_t prefix = sizeof REFUSED - 1;
    if (replyText.compare(0, prefix, REFUSED) != 0) return std::string();
    std::string reason = replyText.substr(prefix);
    if (!reason.empty() && reason.back() == '\n') reason.pop_back();
    return reason;
}
