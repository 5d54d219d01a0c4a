#pragma once
// The console's one meeting point with the results-file subsystem: checking
// a results file, asking whether submission is configured, and naming the
// files a run saves.

#include <cstdint>
#include <ostream>
#include <string>

// Checks the checksum of the results file at `path`; exit status 0 when it
// matches, 1 when it does not, 2 when the file cannot be read.
int CheckResultsFile(const std::string& path, std::ostream& out, std::ostream& err);

// True when the submission endpoints and account are configured.
bool SubmissionConfigured();

// "BL_" + time stamp + a random number from 0 to 999 + ".ox".
std::string ResultsFileName(uint64_t timeStamp);
