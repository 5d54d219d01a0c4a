#pragma once
// The comparison as JSON (--json): the files with their machines (and the
// processor kinds their evidence names) and checksum status, every row's
// figures, ratios and verdicts with the files placed on other kinds than
// the first's, the geometric means, and the rows by kind. Figures and
// ratios that are not numbers are null.
//
// Where the spread is shown (the files' evidence was looked for), each test
// row also has "runs" (per file, its runs with a usable figure) and
// "estimates" (per file; null for the first and where there is no ratio):
// "spread_unknown" (true: fewer
// than three runs in either file, or no evidence; every other field null),
// "significant", the Hodges-Lehmann "ratio" with its interval "low" and
// "high" (null for an unbounded side), the Mann-Whitney "p", "u" (the pairs
// of a run of the first file and one of this file in which this file's is
// the better, a tie counting one half) and whether p is "exact". "group_estimates" gives each group's geometric mean
// the same way (without p and u), "spread" the confidence, the level of
// significance and the fewest runs.

#include <nlohmann/json.hpp>

#include "compare/Comparison.h"

nlohmann::json ComparisonJson(const Comparison& comparison);
