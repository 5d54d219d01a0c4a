#include "submission/Submission.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <sstream>

#include "results/Baseline.h"
#include "results/ResultsFile.h"
#include "results/ServiceAddresses.h"
#include "submission/SubmitSettings.h"

namespace {

const char SUCCESS_WORDS[] = "Success: true";

// LoadSettings is UploadBaseline's first step: without settings nothing is
// written or sent.
bool LoadSettings(SubmissionInProgress& submission) {
    std::string error;
    if (LoadSubmitSettings(submission.settings, error)) return true;
    submission.Say(error);
    return false;
}

CURL* NewEasyHandle() { return CurlEasyInitSeam() ? static_cast<CURL*>(CurlEasyInitSeam()()) : curl_easy_init(); }

// Certificate and host checks stay on for every transfer; the time-outs
// keep a dead or silent server from blocking the caller for ever.
void SetTransferSafety(CURL* curl, const SubmitSettings& settings) {
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, settings.transferTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
}

void SayCouldNotOpen(SubmissionInProgress& submission, const std::string& path) {
    submission.Say("Couldn't open '" + path + "': " + std::strerror(errno));
}

}  // namespace

Seam<void*()>& CurlEasyInitSeam() {
    static Seam<void*()> seam;
    return seam;
}

size_t CurlWrite_CallbackFunc_StdString(void* contents, size_t size, size_t nmemb, std::string* s) {
    size_t length = size * nmemb;
    try {
        s->append(static_cast<const char*>(contents), length);
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
    return length;
}

std::string StripPathOf(const std::string& baselinePath) {
    size_t slash = baselinePath.rfind('/');
    return slash == std::string::npos ? baselinePath : baselinePath.substr(slash + 1);
}

bool ParseRegistrationReply(const std::string& reply, int& dbId, int& filenameSalt) {
    if (reply.find(SUCCESS_WORDS) == std::string::npos) return false;
    std::istringstream words(reply);
    std::string word;
    // A value that is not a number stops the reading; the stream leaves 0 in
    // the field it failed on.
    while (words >> word) {
        if (word == "DBId:" && !(words >> dbId)) break;
        if (word == "filenameSalt:" && !(words >> filenameSalt)) break;
    }
    return true;
}

std::string Baseline::StripPath(std::string filePath) { return StripPathOf(filePath); }

bool Baseline::UploadBaseline(std::string filePath) {
    std::vector<std::string> problems;
    return UploadBaseline(filePath, problems);
}

bool Baseline::UploadBaseline(std::string filePath, std::vector<std::string>& problems) {
    SubmissionInProgress submission{SubmitSettings(), problems};
    if (!LoadSettings(submission)) return false;
    std::string error;
    std::string directory = filePath;
    if (!SaveNewResultsFile(*this, directory, filePath, error)) {
        submission.Say(error);
        return false;
    }
    if (!FTPPutBaseline(filePath, submission)) return false;
    return IngetsOXFile(filePath, submission);
}

bool Baseline::SubmitResultsFile(std::string filePath, std::vector<std::string>& problems) {
    SubmissionInProgress submission{SubmitSettings(), problems};
    if (!LoadSettings(submission)) return false;
    if (!FTPPutBaseline(filePath, submission)) return false;
    return IngetsOXFile(filePath, submission);
}

namespace {

// The evidence file beside a results file ("<file>.json").
std::string EvidencePathOf(const std::string& resultsPath) { return resultsPath + ".json"; }

// One upload on `curl` (a handle kept for the whole session, so that both
// files go over one FTP connection); false after saying why.
bool FtpPut(CURL* curl, const std::string& filePath, SubmissionInProgress& submission, const std::string& what) {
    const SubmitSettings& settings = submission.settings;
    FILE* source = std::fopen(filePath.c_str(), "rb");
    struct stat info;
    if (source == nullptr || fstat(fileno(source), &info) != 0) {
        SayCouldNotOpen(submission, filePath);
        if (source != nullptr) std::fclose(source);
        return false;
    }
    std::string address = "ftp://" + settings.ftpHost + "/" + StripPathOf(filePath);
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_READDATA, source);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(info.st_size));
    CURLcode result = curl_easy_perform(curl);
    std::fclose(source);
    if (result == CURLE_OK) return true;
    submission.Say(what + curl_easy_strerror(result));
    return false;
}

}  // namespace

bool Baseline::FTPPutBaseline(std::string filePath, SubmissionInProgress& submission) {
    const SubmitSettings& settings = submission.settings;
    struct stat info;
    if (stat(filePath.c_str(), &info) != 0) {
        SayCouldNotOpen(submission, filePath);
        return false;
    }
    curl_global_init(CURL_GLOBAL_ALL);
    bool sent = false;
    CURL* curl = NewEasyHandle();
    if (curl != nullptr) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, settings.ftpUser.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, settings.ftpPassword.c_str());
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        // TLS when the server offers it, so the password is not sent in clear
        // text to servers that can protect it.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
        SetTransferSafety(curl, settings);
        // The evidence first, so that it is there when the results are
        // registered; without it the results are still worth submitting.
        std::string evidencePath = EvidencePathOf(filePath);
        struct stat evidence;
        if (stat(evidencePath.c_str(), &evidence) == 0 && S_ISREG(evidence.st_mode)) {
            FtpPut(curl, evidencePath, submission,
                   "Warning: the evidence file was not uploaded; the results are submitted without it: ");
        }
        sent = FtpPut(curl, filePath, submission, "");
        curl_easy_cleanup(curl);
    } else {
        // Nothing was sent, so registering the file would fail on the server.
        submission.Say("Couldn't start the results upload: no libcurl handle");
    }
    curl_global_cleanup();
    return sent;
}

bool Baseline::IngetsOXFile(std::string filePath, SubmissionInProgress& submission) {
    const SubmitSettings& settings = submission.settings;
    std::string address = "https://" + settings.webHost + AddressBeforeValue(ROUTE_REGISTRATION) + StripPath(filePath);
    std::string reply;
    CURL* curl = NewEasyHandle();
    if (curl == nullptr) {
        submission.Say("Couldn't start the results registration: no libcurl handle");
        return false;
    }
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CurlWrite_CallbackFunc_StdString);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    SetTransferSafety(curl, settings);
    CURLcode result = curl_easy_perform(curl);
    // libcurl's text for a failed transfer is the message of the step.
    if (result != CURLE_OK) submission.Say(curl_easy_strerror(result));
    curl_easy_cleanup(curl);
    // A reply cut short by a failed transfer is not trusted.
    if (result != CURLE_OK) return false;
    if (!ParseRegistrationReply(reply, DBId, filenameSalt)) return false;
    mRegisteredWebHost = settings.webHost;
    return true;
}

std::string Baseline::GetBaselineURL() {
    if (mRegisteredWebHost.empty()) return std::string();
    char salt[256];
    std::snprintf(salt, sizeof salt, "%05d", filenameSalt);
    return "https://" + mRegisteredWebHost + AddressBeforeValue(ROUTE_DISPLAY) + std::to_string(DBId) + salt;
}
