#pragma once
// The short command-line options (-d, -i, -p, -r) applied to the record, as
// their rows in CONSOLE_OPTIONS (ConsoleOptions.h) say.

#include <string>
#include <vector>

#include "console/ConsoleOptions.h"
#include "results/Baseline.h"

bool SetParameters(int argc, char** argv, Baseline& b, int& autoRun);

// The same, with the reason for a refusal, naming the word refused.
bool SetParameters(int argc, char** argv, Baseline& b, int& autoRun, std::string& refusal);

// Applies the options among `words` (the program name first) to `settings`
// from left to right, stopping at the first word refused; false with the
// reason. The very-long duration of a -p is applied only when the whole
// line is accepted.
bool ApplyShortOptions(const std::vector<std::string>& words, RunSettings& settings, std::string& refusal);
