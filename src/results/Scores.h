#pragma once
// Per-test score bookkeeping, result texts and the two composite scores.

#include <optional>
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
// How far a group score's 95% interval reaches from it, in percent, from
// how far each of its tests' intervals reaches from the test's figure
// (`testReachPercent`, indexed by test). Each test weighs in by its share of
// the harmonic mean's sum of reciprocals, and the tests' errors count as
// independent. Nothing when a test of the group has no interval or no result.
std::optional<double> GroupScoreReachPercent(const TestGroupDescriptor& group, const Baseline& results,
                                             const std::optional<double> (&testReachPercent)[NUM_TESTS]);
double CalcCPUTresk(Baseline& results);
void UpdateCPUTresk(Baseline& results);
double CalcMemTresk(Baseline& results);
void UpdateMemTresk(Baseline& results);
