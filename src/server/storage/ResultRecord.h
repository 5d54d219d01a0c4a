#pragma once
// One registered results file as the service keeps it, and the figures the
// pages derive from many of them.

#include <cstdint>
#include <string>
#include <vector>

#include "results/ResultsFileReader.h"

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

// Which of a model's results its medians and distribution are taken over:
// all, or only those whose evidence says every test ran clean.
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
};

struct ProcessorSummary {
    std::string processorModel;
    int64_t resultCount = 0;
    double medianCpuTresk = 0;
    double medianMemTresk = 0;
};

// The median of every figure over all stored results of one processor model.
struct ProcessorMedians {
    std::string processorModel;
    int64_t resultCount = 0;
    double testResults[NUM_TESTS] = {};
    double cpuTresk = 0;
    double memTresk = 0;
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
