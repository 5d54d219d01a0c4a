#pragma once
// The short command-line options (-d, -i, -p, -r) applied to the record.

#include <string>

#include "results/Baseline.h"

bool SetParameters(int argc, char** argv, Baseline& b, int& autoRun);

// The same, with the reason for a refusal, naming the word refused.
bool SetParameters(int argc, char** argv, Baseline& b, int& autoRun, std::string& refusal);
