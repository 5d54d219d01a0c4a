#pragma once
// The comparison as JSON (--json): the files with their machines (and the
// processor kinds their evidence names), checksum status, program version,
// the earlier file each is the same file as ("same_file_as", counted from
// 1 as the table's #N; null when none), whether its evidence was used
// ("evidence"), how it was signed ("evidence_signature": "signed" or
// "unsigned"; null without evidence) and why it was left out
// ("evidence_left_out"; null when it was not); "notes", the sentences the
// table prints before reading it (the same file twice, different program
// versions); every row's figures, ratios, verdicts and marks (as the table
// shows them, "U" for an unsigned evidence file's) with the files placed on
// other kinds than the first's, the geometric means, and the rows by kind.
// Figures and ratios that are not numbers are null.
//
// Where the spread is shown (the files' evidence was looked for), each test
// row also has "runs" (per file, its runs with a usable figure) and
// "estimates" (per file; null for the first and where there is no ratio):
// "spread_unknown" (true: every other field null, and
// "spread_unknown_reason" says why: "fewer than 3 runs" in either file or
// no evidence, "more than 100 runs", "no comparable runs"),
// "significant", the Hodges-Lehmann "ratio" with its interval "low" and
// "high" (null for an unbounded side, on either side: a lower bound of 0
// is written null, as an upper bound of infinity is), the Mann-Whitney
// "p", "u" (the pairs of a run of the first file and one of this file in
// which this file's is the better, a tie counting one half) and whether p
// is "exact". "group_estimates" gives each group's geometric mean the same
// way (without p, u and the reason), "spread" the confidence, the level of
// significance and the fewest runs.

#include <nlohmann/json.hpp>

#include "compare/Comparison.h"

nlohmann::json ComparisonJson(const Comparison& comparison);
