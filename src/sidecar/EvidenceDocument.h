#pragma once
// The evidence document of a run: the program and schema versions, the
// machine (with its processors and their kinds), every result and
// sub-result of the tests that ran, and per test its iterations, their
// spread, the verdicts and each run's evidence (placement and speed check
// among it); with --per-kind, the runs on each kind of processor alone. It
// is the sidecar beside a results file and what --json writes.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "evidence/RunEvidence.h"
#include "evidence/MachineProcessors.h"
#include "results/Baseline.h"

const int EVIDENCE_SCHEMA_VERSION = 1;

// What a run adds to its document beyond the record and its runs.
struct EvidenceExtras {
    const MachineProcessors* processors = nullptr;  // as the sequence's start found them
    std::string cpus;                               // --cpus as chosen; "" for every processor
    bool perKind = false;                           // --per-kind was asked for
    std::vector<KindRun> kindRuns;
    int checkProbes = 0;  // probes the speed check ran, and their time
    double checkSeconds = 0;
    // Rounds: how many were planned and run, their order's seed, and the
    // stopping rule's target and budget with each test's standing.
    struct TestStability {
        int test;
        bool reached;
        std::optional<double> reachPercent;  // the median interval's; none below six runs
        int runs;
    };
    int rounds = 1;
    int roundsRun = 0;
    std::optional<uint64_t> seed;
    std::optional<double> stablePercent;
    double budgetSeconds = 0;
    std::vector<TestStability> stability;
};

// `runs` holds every run of the tests to report, in order; `resultsFile` is
// the results file's name ("" when none was written).
nlohmann::ordered_json EvidenceDocument(const Baseline& b, const std::vector<RunEvidence>& runs,
                                        const std::string& resultsFile);
nlohmann::ordered_json EvidenceDocument(const Baseline& b, const std::vector<RunEvidence>& runs,
                                        const std::string& resultsFile, const EvidenceExtras& extras);

// "<results file>.json": the sidecar's path beside a results file.
std::string SidecarPath(const std::string& resultsPath);

// Writes the document beside the results file at `resultsPath`, bound to
// that file's checksum and signed with this build's salt, atomically; false
// with the reason.
bool WriteEvidenceFile(const std::string& resultsPath, nlohmann::ordered_json document, std::string& error);
