#pragma once
// Fills a results database with plausible synthetic results, written by the
// database itself in a few large statements, to measure the service's pages
// and queries with many stored results.

#include <cstdint>
#include <string>

// Opens the store named by `connection` (applying its migrations) and adds
// `count` results spread over `processorModels` models ("Synthetic Core M"
// for M from 0; each with its own 10 to 40 kernel versions, every result's
// figures drawn apart from its version, and four OS names) and a year of
// time stamps, with unique content hashes, random salts and figures
// around centres of each model's own; six in ten clean, three in ten noisy,
// mixed or throttled (with lower scores), one in ten without evidence.
// False with a one-line reason.
bool FillWithGeneratedResults(const std::string& connection, int64_t count, int processorModels, std::string& error);

// The name of generated model `model` (0 to processorModels - 1).
std::string GeneratedModelName(int model);

// Multiplies `column` (of "results", e.g. "cpu_integer_math") of the
// model's results by `factor` on its kernel versions from the
// `fromVersion`-th (from 0, in version order) on: a step in its history.
// What the store kept of the model's figures is dropped. False with the reason.
bool ScaleFromKernelVersion(const std::string& connection, const std::string& model, const std::string& column,
                            double factor, size_t fromVersion, std::string& error);
