#pragma once
// Stored runs side by side: the two Tresk scores and the sixteen tests of
// each file, every figure also as a ratio to the first file's, oriented so
// that a ratio above 1 is always the better figure, and the geometric mean
// of the ratios of each group. Where every file's evidence has runs by kind
// (--per-kind), their figures side by side too, kind by kind, fastest first.

#include <string>
#include <vector>

#include "results/ResultsFileReader.h"
#include "results/TestCatalog.h"
#include "sidecar/EvidenceSidecar.h"

struct ComparedFile {
    StoredResults results;
    EvidenceSidecar evidence;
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
};

// How much better `figure` is than `reference`: figure / reference, or the
// inverse where a lower figure is better. NaN unless both are positive and
// finite.
double RatioToReference(double reference, double figure, bool lowerIsBetter);

// Geometric mean of the ratios that are numbers; NaN when there are none.
double GeometricMean(const std::vector<double>& ratios);

Comparison CompareFiles(const std::vector<ComparedFile>& files);

// Reads every results file and the evidence beside it. A file that cannot be
// read or is not a results file: false with the reader's message naming it.
// An evidence file that cannot be used adds a line to `warnings` and is
// left out.
bool LoadComparedFiles(const std::vector<std::string>& paths, std::vector<ComparedFile>& files, std::string& error,
                       std::vector<std::string>& warnings);

// The processor model: the processor's name without the "ARM " the results
// file puts before it and without the cores and clock it puts after it.
std::string ProcessorModel(const MachineDescription& machine);
