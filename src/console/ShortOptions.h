#pragma once
// The short command-line options (-d, -i, -p, -r) applied to the record.

#include "results/Baseline.h"

bool SetParameters(int argc, char** argv, Baseline& b, int& autoRun);
