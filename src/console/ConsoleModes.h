#pragma once
// The console's modes, one source each, and what runs of tests leave
// behind (RunOutputs.cpp), which the modes that run tests share.

#include <functional>
#include <string>
#include <vector>

#include "console/ConsoleContext.h"
#include "console/Interrupts.h"

int RunCompareMode(ConsoleContext& context);            // CompareMode.cpp: --compare, --report
int RunOneTestMode(ConsoleContext& context, int test);  // OneTestMode.cpp: --test
int RunAutomaticMode(ConsoleContext& context);          // AutomaticMode.cpp: -r
int RunInteractiveMode(ConsoleContext& context);        // InteractiveMode.cpp: the screen and its keys
int RunSoakMode(ConsoleContext& context, int test);     // SoakMode.cpp: --soak

// The test --soak runs without --test: the extended-instructions test (see
// SoakMode.cpp for why).
const int DEFAULT_SOAK_TEST = CPU_TEST_SIMD;

struct ConsoleOutcome {
    bool done;
    bool attempted;  // for submissions: whether anything was sent
    std::string message;
    std::string path = "";  // for saves: the results file
};

// Saves the results as "BL_<time stamp><0-999>.ox" in `directory`, never over
// an existing file; why it failed goes to `err` before the outcome returns.
ConsoleOutcome SaveResults(Baseline& b, const std::string& directory, const ConsoleEnvironment& env);
// Submits the results file saved of the record (`savedPath`, "" when none
// was saved), so that the submitted file keeps its evidence file beside it
// and no second copy is written; only when allowed, complete, saved and
// configured, and the message says why not. A failed or incomplete
// registration leaves the record's earlier identifiers in place.
ConsoleOutcome SubmitResults(Baseline& b, const std::string& savedPath, const ConsoleEnvironment& env);
// The evidence file beside a saved results file; "" or what went wrong.
std::string WriteSidecar(ConsoleContext& context, const ConsoleOutcome& saved);
// The document for --json; false (with a message) when it could not be written.
bool WriteJson(ConsoleContext& context, const std::string& resultsFile);
// One line on standard error for each test of this run that delivered no
// result, with the reasons noted; true when there was any.
bool ReportTestsWithoutResult(ConsoleContext& context);
// A results file's name without its directories.
std::string ResultsNameOf(const std::string& path);
// The directory without a trailing '/', as saving and submission want it.
std::string TrimDirectory(std::string directory);
// Runs `work` as a stretch a signal may abandon; false when a stop was
// already pending and nothing ran.
bool RunAbandonable(const std::function<void()>& work);
