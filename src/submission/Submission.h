#pragma once
// Submission of a results file: FTP upload, then an HTTPS registration whose
// reply carries the numbers of the results' display page.

#include <cstddef>
#include <string>
#include <vector>

#include "common/Seam.h"
#include "submission/SubmitSettings.h"

// libcurl write callback: appends the bytes to *s; 0 (ending the transfer
// with an error) when the string cannot grow.
size_t CurlWrite_CallbackFunc_StdString(void* contents, size_t size, size_t nmemb, std::string* s);

// The part after the last '/', or the whole text when there is none.
std::string StripPathOf(const std::string& baselinePath);

// Reads a registration reply. False when it lacks "Success: true"; otherwise
// true, with the numbers after the words "DBId:" and "filenameSalt:" stored
// into dbId and filenameSalt (a field whose word is absent keeps its value).
bool ParseRegistrationReply(const std::string& reply, int& dbId, int& filenameSalt);

// One submission of the record: the settings its first step loaded, and
// what went wrong, a line each, for the caller to show.
struct SubmissionInProgress {
    SubmitSettings settings;
    std::vector<std::string>& problems;

    void Say(const std::string& problem) { problems.push_back(problem); }
};

// Stands in for curl_easy_init in every transfer.
Seam<void*()>& CurlEasyInitSeam();
