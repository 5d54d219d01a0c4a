#pragma once
// A processor model's figures version by version, of its kernel and of its
// operating system: per version the median of each figure (both Tresk
// scores and the sixteen results, as ModelFigures() lists them) with its
// count and 95% interval, and between neighbouring versions that both have
// MIN_RESULTS_PER_STEP results, whether each figure moved beyond the noise.
//
// A step is judged by the rank test the comparisons use (Mann-Whitney U,
// two-sided, statistics/SampleComparison.h), every figure of every step of
// one dimension of one model being one family: their p-values are adjusted
// by Holm's method (statistics/MultipleTesting.h), and a figure moved
// beyond the noise when its adjusted p is below SIGNIFICANCE_LEVEL. So the
// chance that a model's page calls even one step of a dimension beyond the
// noise when nothing changed stays at most 5%, however many versions it
// has. Operating systems are steps only between versions of one system
// ("Debian GNU/Linux 11" and "Debian GNU/Linux 12", not Debian and Ubuntu).
//
// The history over a scope's results is kept in processor_history with the
// number of results it was taken over and taken again once that number has
// changed; the basis's steps beyond the noise are kept in processor_changes
// for the changes page across all models.

#include <cstdint>
#include <string>
#include <vector>

#include "server/storage/ResultRecord.h"
#include "server/storage/SqlConnection.h"
#include "statistics/MedianInterval.h"

const size_t MIN_RESULTS_PER_STEP = 6;  // the fewest with a 95% interval of the median

// The dimensions, in the order ModelHistory::dimensions has them.
inline constexpr const char* HISTORY_DIMENSIONS[] = {"kernel", "os"};
const size_t NUM_HISTORY_DIMENSIONS = 2;

struct HistoryVersion {
    std::string version;
    int64_t count = 0;
    int64_t firstSeen = 0;                // when its first result was registered, seconds since the epoch
    std::vector<MedianEstimate> figures;  // per ModelFigures()
};

struct StepFigure {
    double ratio = 1;      // the later version's median over the earlier's
    double p = 1;          // of the rank test
    double adjustedP = 1;  // after Holm's correction
    bool beyondNoise = false;
};

struct HistoryStep {
    size_t from = 0, to = 0;          // indices into the dimension's versions
    std::vector<StepFigure> figures;  // per ModelFigures()
    bool beyondNoise = false;         // any figure is
};

struct HistoryDimension {
    std::string name;                      // HISTORY_DIMENSIONS
    std::vector<HistoryVersion> versions;  // in version order
    std::vector<HistoryStep> steps;        // between neighbours with enough results, in order
};

struct ModelHistory {
    std::string processorModel;
    ResultScope scope = ResultScope::All;
    int64_t resultCount = 0;                   // the results it is taken over
    std::vector<double> overall;               // the median of each figure over all of them
    std::vector<HistoryDimension> dimensions;  // kernel, then operating system
};

// One result as the history reads it.
struct HistoryRow {
    std::string kernel;
    std::string os;
    int64_t registeredAt = 0;
    std::vector<double> figures;  // per ModelFigures()
};

// The history of these results.
ModelHistory TakeHistory(const std::string& processorModel, ResultScope scope, const std::vector<HistoryRow>& rows);

// Version order: texts compared run by run, a run of digits as a number
// ("6.1.0-9" before "6.1.0-13", "Debian GNU/Linux 9" before 12).
bool VersionBefore(const std::string& a, const std::string& b);

// The history of the model's plausible results in `scope`: kept, or taken
// and kept (with the model's steps beyond the noise when `scope` is its
// basis).
bool ReadModelHistory(SqlConnection& connection, const std::string& processorModel, ResultScope scope,
                      ModelHistory& history, std::string& error);

// A step of a model's history judged beyond the noise, as the changes page
// lists it.
struct ChangedFigure {
    size_t figure = 0;  // index into ModelFigures()
    double ratio = 1;
    double adjustedP = 1;
};
struct ModelChange {
    std::string processorModel;
    std::string dimension;
    std::string fromVersion, toVersion;
    int64_t firstSeen = 0;  // the later version's first registration
    std::vector<ChangedFigure> figures;
};
struct ChangeList {
    int64_t total = 0;  // steps beyond the noise across all models
    std::vector<ModelChange> changes;
    int64_t modelsBehind = 0;  // models whose kept history is older than their latest results
};

// Brings the kept histories of models with newer results up to date, for
// at most `budgetSeconds` (the rest stay as they were and are counted in
// modelsBehind), then reads the steps beyond the noise, newest first.
bool ReadChanges(SqlConnection& connection, int64_t offset, int limit, double budgetSeconds, ChangeList& changes,
                 std::string& error);
