#pragma once
// What the pages show of a result's evidence: each test's verdict marks
// (the program's own marks, from its verdict table), the legend of the
// marks, a line on what evidence the result has, and for a processor model
// how its results were judged and which of them its figures are taken over.

#include <string>

#include "server/storage/ResultRecord.h"

// A cell with the test's verdict marks ("~T"; empty when clean), the
// verdicts' names in its title; "-" when the result has no evidence of it.
std::string VerdictCell(const ResultEvidence& evidence, int test);

// A cell with the number of runs the test's figure is the mean of ("-": not
// known), and from three runs the reach of their mean's 95% interval ("5 (±1.8%)").
std::string RunsCell(const ResultEvidence& evidence, int test);

// "Marks: ~ noisy, T throttled, ...; no mark: clean."
std::string VerdictLegend();

// A paragraph: the evidence's signature and how many tests ran clean, or
// that the result was registered without evidence.
std::string EvidenceSummary(const ResultEvidence& evidence);

// The processor page's table of how the model's results were judged: clean
// throughout, each other verdict (results with it on at least one test),
// without evidence, and implausible.
std::string VerdictCountsTable(const ModelVerdicts& verdicts);
