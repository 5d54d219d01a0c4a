#pragma once
// Stored runs side by side: the two Tresk scores and the sixteen tests of
// each file, every figure also as a ratio to the first file's, oriented so
// that a ratio above 1 is always the better figure, and the geometric mean
// of the ratios of each group. Where every file's evidence has runs by kind
// (--per-kind), their figures side by side too, kind by kind, fastest first.
//
// Where the evidence holds each run's figure, a test's ratio is also told
// from the noise: the runs of the file against those of the first, by the
// Hodges-Lehmann ratio with its exact interval and the exact Mann-Whitney U
// test (statistics/SampleComparison.h), oriented like the ratios; and each
// group's geometric mean gets an interval from its tests' intervals.

#include <optional>
#include <string>
#include <vector>

#include "results/ResultsFileReader.h"
#include "results/TestCatalog.h"
#include "sidecar/EvidenceSidecar.h"
#include "statistics/SampleComparison.h"

// Which file a name reaches, whatever the name (a link, another path).
struct FileIdentity {
    bool known = false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
};

struct ComparedFile {
    StoredResults results;
    EvidenceSidecar evidence;
    // Its evidence file was looked for (LoadComparedFiles): without one, or
    // with too few runs in it, the spread of its runs is unknown. Files that
    // never had one to look for (the results service's) show no spread.
    bool evidenceSought = false;
    // Why the evidence beside it was left out; "" when it was used or there
    // was none.
    std::string evidenceLeftOut = "";
    FileIdentity identity = {};
};

// Whether the file's evidence is used but unsigned: its verdicts and runs
// are then marked wherever they are shown.
bool UnsignedEvidence(const ComparedFile& file);

// The runs a file needs of a test before the spread of its figure counts as
// known: with fewer, no difference is told from the noise.
constexpr size_t FEWEST_RUNS_FOR_SPREAD = 3;

// How a later file's figure stands against the first file's.
enum class RatioNoise {
    Unknown,      // see SpreadUnknown; or no ratio
    WithinNoise,  // p >= SIGNIFICANCE_LEVEL, or the interval holds 1: shown as "≈"
    Significant,  // the ratio and its interval are shown
};

// Why the spread of a ratio is unknown.
enum class SpreadUnknown {
    No,
    FewRuns,   // either file has fewer than FEWEST_RUNS_FOR_SPREAD runs (or no evidence)
    ManyRuns,  // either file has more runs than a run of the program makes (MAX_TEST_ITERATIONS)
    Other,     // the runs could not be compared (no ratio, a figure that is no number)
};

// "fewer than 3 runs", "more than 100 runs", "no comparable runs"; "" for No.
std::string SpreadUnknownText(SpreadUnknown why);

// How much faster the machine itself was for a file's runs than for the
// first file's (EvidenceSidecar's MachineReference): above 1 faster. None
// where either file's evidence has no reading of that probe.
struct MachineDrift {
    std::optional<double> processorRatio;
    std::optional<double> memoryRatio;
};

// One file's runs of one test against the first file's.
struct RunsComparison {
    RatioNoise spread = RatioNoise::Unknown;
    // The runs differ beyond their noise, but not beyond how the machine
    // itself drifted between the two files (the interval reaches into the
    // span from 1 to the machine's own ratio): shown as within the noise.
    bool withinDrift = false;
    SpreadUnknown unknown = SpreadUnknown::FewRuns;  // No unless the spread is Unknown
    size_t runs = 0;                                 // this file's runs with a usable figure
    // The first file's runs as A and this file's as B, or the other way
    // round where lower is better: shift.ratio above 1 is better, like the
    // row's ratios. Filled unless the spread is unknown.
    SampleComparison samples;
};

// A group's geometric mean of one file's ratios with its interval.
struct GroupEstimate {
    RatioNoise spread = RatioNoise::Unknown;  // Unknown: a test of the group with a ratio but no known spread
    RatioEstimate mean;                       // GeometricMeanOfRatios of the tests' estimates, when known
};

struct ComparisonRow {
    std::string label;            // "CPU Tresk" or the test's name
    std::string unit;             // of the shown figures; empty for the Tresk scores
    int test;                     // TEST_NUMBERS value, or -1 for a Tresk score
    int group;                    // TEST_GROUP
    std::vector<double> figures;  // per file, in the unit shown
    std::vector<double> ratios;   // per file, to the first; NaN when there is none
    // Per file: its runs of the test were placed on other kinds of
    // processor than the first file's (both evidence files tell where).
    std::vector<bool> placedElsewhere = {};
    int kind = 0;  // for a row by kind: the kind, counted from 1
    // Per file, for a test row (empty otherwise): its runs against the
    // first file's. The first file's own entry only counts its runs.
    std::vector<RunsComparison> noise = {};
};

struct Comparison {
    std::vector<ComparedFile> files;
    // CPU Tresk, the nine processor tests, Memory Tresk, the seven memory tests.
    std::vector<ComparisonRow> rows;
    // Per group and file: geometric mean of the ratios of the group's tests
    // (the Tresk scores left out); NaN when no test of the group has a ratio.
    std::vector<double> geometricMeans[NUM_TEST_GROUPS];
    // The processor tests by kind, kind 1 first: only kinds every file has.
    std::vector<ComparisonRow> kindRows;
    // Whether the spread of the runs is shown at all: some file's evidence
    // was looked for.
    bool spreadShown = false;
    // Per group and file: the geometric mean told from the noise (the first
    // file's entry is unknown).
    std::vector<GroupEstimate> groupEstimates[NUM_TEST_GROUPS];
    // Per file: the earlier file it is (the same device and inode, through
    // a link or another name), counted from 0; -1 when none.
    std::vector<int> sameFileAs;
    // The files were written by different versions of the program.
    bool versionsDiffer = false;
    // Per file: the machine's drift against the first file's.
    std::vector<MachineDrift> drift;
};

// What a reader should know before reading the ratios, one sentence each:
// "#3 is the same file as #1.", "The files were written by different
// versions of the program (#1 10.1 build 1004, #2 9.2 build 1000): a test
// may have changed between them.". The table, the JSON and the report give
// the same notes.
std::vector<std::string> ComparisonNotes(const Comparison& comparison);
// "#2's processors measured 14% slower than #1's; its memory path 23%
// slower during its runs: ..."; "" where its evidence or the first file's
// has no probe readings.
std::string DriftText(const Comparison& comparison, size_t file);
// "#1, #2 took each test's runs back to back (-i): their spread holds
// nothing of how the machine drifts between runs; ..."; "" where no file's
// runs were.
std::string BackToBackText(const Comparison& comparison);

// The marks of a file's figure in a row: its verdicts' marks (a test row or
// a row by kind), P where its runs were placed on other kinds than the
// first file's, U where any of that comes from an unsigned evidence file.
std::string FigureMarks(const Comparison& comparison, const ComparisonRow& row, size_t file);

// How far the 95% interval of the mean of a test's runs (the figure as
// the results file defines it) reaches from it, in percent of it: nothing
// under FEWEST_RUNS_FOR_SPREAD runs with a figure.
std::optional<double> RunsIntervalPercent(const std::vector<double>& iterations);

// How far the 95% interval of the mean of a file's runs of `test` reaches
// from their mean, in percent (as the run showed it: "±1.8%"); none below
// three runs or without evidence.
std::optional<double> FigureIntervalPercent(const ComparedFile& file, int test);

// The ratio a row shows for `file`: the Hodges-Lehmann ratio of its runs
// where their spread is known, its figure's ratio otherwise.
double ShownRatio(const ComparisonRow& row, size_t file);

// The figures of `iterations` that a comparison can rank: the positive,
// finite ones.
std::vector<double> UsableRuns(const std::vector<double>& iterations);

// How much better `figure` is than `reference`: figure / reference, or the
// inverse where a lower figure is better. NaN unless both are positive and
// finite.
double RatioToReference(double reference, double figure, bool lowerIsBetter);

// Geometric mean of the ratios that are numbers; NaN when there are none.
double GeometricMean(const std::vector<double>& ratios);

Comparison CompareFiles(const std::vector<ComparedFile>& files);

// Reads every results file and the evidence beside it (each file then has
// its evidence sought), and which file each name reaches. A file that
// cannot be read or is not a results file: false with the reader's message
// naming it. An evidence file that cannot be used (unreadable, edited, of
// another results file, runs that do not make its figures) adds a line to
// `warnings` and is left out, its reason kept with the file.
bool LoadComparedFiles(const std::vector<std::string>& paths, std::vector<ComparedFile>& files, std::string& error,
                       std::vector<std::string>& warnings);

// The processor model: the processor's name without the "ARM " the results
// file puts before it and without the cores and clock it puts after it.
std::string ProcessorModel(const MachineDescription& machine);
