#pragma once
// The parts of a comparison's HTML that the report and the results
// service's compare page both show: the rows of its Tresk, results and
// sub-results tables, the geometric means of the ratios, and its charts.
// Each page adds its own table heads (the report numbers the files, the
// service links each to its result) and its own frame.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "compare/Comparison.h"

// A compared file's column: "#1", "#2", ...
std::string FileColumn(size_t file);

// The rows of the Tresk scores, and of the tests: the label, the unit (for a
// test), per file the figure (with its marks, FigureMarks: the verdicts'
// when the file has evidence, P when its runs were placed on other kinds
// than the first file's, U from an unsigned evidence file) and, from the
// second file on, its ratio to the first. Where the
// comparison shows the spread, a test's ratio is told from the noise:
// "1.05 [?]" (spread unknown), "≈" (within the noise; p and interval in its
// title) or the Hodges-Lehmann ratio with its interval, "1.23 [1.20–1.26]".
std::string TreskRows(const Comparison& comparison);
std::string TestRows(const Comparison& comparison);

// The rows of the processor tests run on one kind alone, where every file
// has them: "Kind 1: Integer Math", the unit, per file the figure with its
// run's marks and, from the second file on, its ratio to the first.
std::string KindRows(const Comparison& comparison);

// Per group a row "Geometric mean, CPU tests" with the mean of its tests'
// ratios under each ratio column (told from the noise as the tests' are).
std::string GeometricMeanRows(const Comparison& comparison);

// Every sub-result of the catalog: its unit, per file the figure and, from
// the second file on, its ratio to the first.
std::string SubResultRows(const Comparison& comparison);

// The canvases of ComparisonCharts, in their order.
std::string ComparisonCanvases();

// The Tresk scores of every file, and per group its tests' ratios to the
// first file; `fileLabels` name the files in the legends. Where the spread
// is shown, each group's data set also has per test "intervals" ([low,
// high] of the shown ratio, null when unknown; a side null when unbounded) and
// "runs" (each run's figure as a ratio to the first file's figure, null
// without runs), and the ratio is the one the table shows.
nlohmann::json ComparisonCharts(const Comparison& comparison, const std::vector<std::string>& fileLabels);
