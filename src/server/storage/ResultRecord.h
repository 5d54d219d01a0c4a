#pragma once
// One registered results file as the service keeps it, and the figures the
// pages derive from many of them.

#include <cstdint>
#include <string>
#include <vector>

#include "results/ResultsFileReader.h"
#include "sidecar/EvidenceSidecar.h"

// The evidence a result was registered with: its evidence file, checked
// (signed with the service's salt and bound to this results file) and
// reduced to what the pages show. Without it (no evidence file, one that
// was refused, or a result registered before evidence was kept) `present`
// is false and nothing else is set.
struct TestEvidenceRecord {
    std::vector<std::string> verdicts;  // "clean", or among "noisy", "throttled", "reduced", "mixed", "unverified"
    std::vector<double> iterations;     // one figure per run, in the unit the results are shown in
    std::vector<std::string> placementKinds;  // the kinds its runs were placed on; empty: not known
};

struct ResultEvidence {
    bool present = false;
    std::string signature;       // "signed"
    std::string processorKinds;  // "4× Cortex-A76 2400 MHz + 4× Cortex-A55 1800 MHz"; "" unknown
    bool clean = false;          // every test that has verdicts was judged clean, and at least one has
    TestEvidenceRecord tests[NUM_TESTS];
    // How fast the machine itself was while the runs ran, for telling its
    // drift between two results apart from theirs. Evidence kept before
    // references were has none (no readings, not back to back).
    MachineReference reference;
};

// A results file once it has been registered. `results` holds what the file
// says (its path is the upload name, its checksum Verified); the rest is the
// service's own.
struct ResultRecord {
    int64_t dbId = 0;
    int filenameSalt = 0;        // 0..99999, drawn at random when first stored
    int64_t registeredAt = 0;    // seconds since the epoch, UTC
    std::string processorModel;  // ProcessorModel(results.machine): the pages' grouping
    std::string contentHash;     // SHA-256 of the whole file, 64 lower-case digits
    StoredResults results;
    ResultEvidence evidence;
    // Judged once, when the result was first stored, against its model's
    // plausible results before it: far outside them, it is kept and shown
    // but left out of the model's figures, with the reason
    // ("CPU Tresk 9.8× the model's median of 985 over 20 results").
    bool implausible = false;
    std::string implausibleReason;
};

// The public handle of a result: DBId followed by filenameSalt as five
// digits, exactly as the program forms its display address.
std::string DisplayId(int64_t dbId, int filenameSalt);

// Splits a display id; false unless it is 6 to 18 digits with a DBId above 0.
bool ParseDisplayId(const std::string& text, int64_t& dbId, int& filenameSalt);

// Which results a listing shows. Empty texts and zero times do not filter.
// Time stamps are the file's own YYYYMMDDhhmmss, both ends included.
struct ResultFilter {
    std::string processorModel;  // exact model name
    std::string os;              // exact OSName
    uint64_t fromTimeStamp = 0;
    uint64_t toTimeStamp = 0;
};

// Which of a model's results its medians, distribution and history are
// taken over: all, or only those whose evidence says every test ran clean.
// Implausible results are left out of either.
enum class ResultScope { All, Clean };

// How a model's results were judged: its count, how many came with
// evidence, how many of those were clean throughout, and per verdict the
// number of results with that verdict on at least one test.
struct VerdictCount {
    std::string verdict;
    int64_t results = 0;
};
struct ModelVerdicts {
    int64_t resultCount = 0;
    int64_t withEvidence = 0;
    int64_t clean = 0;
    std::vector<VerdictCount> verdicts;  // by name
    int64_t implausible = 0;             // of resultCount
    int64_t implausibleClean = 0;        // of clean
};

// The model's basis: the results its figures are taken over wherever they
// are shown (the processors list, its page, the API) unless an address
// asks for the other scope. Its clean results, when at least
// CLEAN_RESULTS_FOR_FILTER of them are plausible and they are at least
// CLEAN_SHARE_FOR_FILTER of its plausible results; otherwise all of them.
// The share keeps a handful of forged "clean" files from becoming a
// popular model's figures: they would have to be a third of everything
// registered for it.
const int64_t CLEAN_RESULTS_FOR_FILTER = 5;
const double CLEAN_SHARE_FOR_FILTER = 1.0 / 3.0;
ResultScope BasisOf(const ModelVerdicts& verdicts);
// The model's plausible results in `scope`: those its figures are taken over.
int64_t CountInScope(const ModelVerdicts& verdicts, ResultScope scope);

struct ProcessorSummary {
    std::string processorModel;
    int64_t resultCount = 0;
    double medianCpuTresk = 0;  // over its basis
    double medianMemTresk = 0;
    ResultScope basis = ResultScope::All;
    int64_t basisCount = 0;   // the results the medians are taken over
    int64_t implausible = 0;  // of resultCount
};

// The median of every figure over one processor model's results in one
// scope (resultCount of them).
struct ProcessorMedians {
    std::string processorModel;
    int64_t resultCount = 0;
    double testResults[NUM_TESTS] = {};
    double cpuTresk = 0;
    double memTresk = 0;
    ResultScope scope = ResultScope::All;
};

// The median of group `group`'s composite score (TEST_GROUP).
double GroupMedian(const ProcessorSummary& summary, int group);
double GroupMedian(const ProcessorMedians& medians, int group);

// Equal-width bins from `low` to `high` (both scores of one processor
// model, for its distribution). No counts when there is nothing to count,
// one when every score is the same.
struct Histogram {
    double low = 0;
    double high = 0;
    std::vector<int64_t> counts;
};
