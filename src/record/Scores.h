#pragma once
// Per-test score bookkeeping, result texts and the two composite scores.

#include <string>

#include "record/Baseline.h"

void ResetTestScore(int testName, Baseline& results);
void AverageTestScore(int testName, Baseline& results);
std::string GetFormattedResult(int test_name, Baseline& results);

double CalcCPUTresk(Baseline& results);
void UpdateCPUTresk(Baseline& results);
double CalcMemTresk(Baseline& results);
void UpdateMemTresk(Baseline& results);
