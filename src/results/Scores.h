#pragma once
// Per-test score bookkeeping, result texts and the two composite scores.

#include <string>

#include "results/Baseline.h"
#include "results/TestCatalog.h"

// Clears one test's entry (and its sub-results) before a sequence runs it.
void ResetTestScore(int testName, Baseline& results);
// Turns the sum accumulated over mTestIterations runs into the mean; the
// second form divides by the runs that delivered a result (a run that
// delivered nothing added nothing to divide).
void AverageTestScore(int testName, Baseline& results);
void AverageTestScore(int testName, Baseline& results, int runs);
// The status-screen text for one test's result, with its unit; empty for a
// number outside 0..15.
std::string GetFormattedResult(int test_name, Baseline& results);

// Weighted harmonic means over the processor (0..8) and memory (9..15) tests.
// Calc* only compute; Update* store the score when every result of the group
// is present (greater than 0).
// The composite score of one group (its row in TEST_GROUPS): computed, and
// stored into the record's field when all the group's results are present.
double CalcGroupScore(const TestGroupDescriptor& group, const Baseline& results);
void UpdateGroupScore(const TestGroupDescriptor& group, Baseline& results);
double CalcCPUTresk(Baseline& results);
void UpdateCPUTresk(Baseline& results);
double CalcMemTresk(Baseline& results);
void UpdateMemTresk(Baseline& results);
