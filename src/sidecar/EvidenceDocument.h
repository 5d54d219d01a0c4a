#pragma once
// The evidence document of a run: the program and schema versions, the
// machine, every result and sub-result of the tests that ran, and per test
// its iterations, their spread, the verdicts and each run's evidence. It is
// the sidecar beside a results file and what --json writes.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "evidence/RunEvidence.h"
#include "results/Baseline.h"

const int EVIDENCE_SCHEMA_VERSION = 1;

// `runs` holds every run of the tests to report, in order; `resultsFile` is
// the results file's name ("" when none was written).
nlohmann::ordered_json EvidenceDocument(const Baseline& b, const std::vector<RunEvidence>& runs,
                                        const std::string& resultsFile);

// "<results file>.json": the sidecar's path beside a results file.
std::string SidecarPath(const std::string& resultsPath);

// Writes the document as indented text, atomically; false with the reason.
bool WriteEvidenceFile(const std::string& path, const nlohmann::ordered_json& document, std::string& error);
