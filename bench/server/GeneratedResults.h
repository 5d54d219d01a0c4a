#pragma once
// Fills a results database with plausible synthetic results, written by the
// database itself in a few large statements, to measure the service's pages
// and queries with many stored results.

#include <cstdint>
#include <string>

// Opens the store named by `connection` (applying its migrations) and adds
// `count` results spread over `processorModels` models, a few OS names and a
// year of time stamps, with unique content hashes, random salts and figures
// around centres of each model's own; six in ten clean, three in ten noisy,
// mixed or throttled (with lower scores), one in ten without evidence.
// False with a one-line reason.
bool FillWithGeneratedResults(const std::string& connection, int64_t count, int processorModels, std::string& error);
