#pragma once
// The console run: options, then the interactive screen, an automatic run,
// one test, a results-file check, or the plain entry point.

#include <ostream>
#include <string>

#include "console/Sequences.h"
#include "evidence/IdleCheck.h"
#include "results/Baseline.h"

// What the console run calls outside itself, so tests can stand in for the
// runners, the results file and the terminal.
struct ConsoleEnvironment {
    SequenceSteps steps;  // runners and scores; the display is chosen per mode
    // Saves under a new results-file name in directory; path is the name used.
    bool (*saveResults)(Baseline& b, const std::string& directory, std::string& path);
    bool (*submitResults)(Baseline& b, const std::string& directory);
    bool (*submissionConfigured)(std::string& reason);  // false with the settings' refusal
    int (*checkResultsFile)(const std::string& path, std::ostream& out, std::ostream& err);
    double (*entryPointRate)();
    bool (*isTerminal)(int fd);
    void (*describeMachine)(Baseline& b);  // the system probes (Baseline::GenerateBaseline)
    std::ostream* out;
    std::ostream* err;
    bool handleInterrupts;  // take over the terminating signals (the real program only)
    // Watches the machine before a sequence, waiting up to `waitSeconds` for
    // quiet when `wait` is set; nullptr: no check.
    std::optional<IdleReport> (*checkIdle)(bool wait, double waitSeconds) = nullptr;
    // Whether runs are watched for their evidence (load, clock, heat); runs
    // of stand-in runners have none worth gathering.
    bool gatherEvidence = false;
};

ConsoleEnvironment DefaultConsoleEnvironment();

// Exit statuses besides 0 and INTERRUPTED_EXIT_STATUS (130).
const int FAILED_EXIT_STATUS = 1;  // results not saved, submission failed, no result
const int USAGE_EXIT_STATUS = 2;   // command line refused

int RunConsole(int argc, char** argv, const ConsoleEnvironment& env);

struct ConsoleOutcome {
    bool done;
    bool attempted;  // for submissions: whether anything was sent
    std::string message;
    std::string path = "";  // for saves: the results file
};

// Saves the results as "BL_<time stamp><0-999>.ox" in `directory`, never over
// an existing file.
ConsoleOutcome SaveResults(Baseline& b, const std::string& directory, const ConsoleEnvironment& env);
// Submits when allowed, complete and configured; the message says why not.
ConsoleOutcome SubmitResults(Baseline& b, const std::string& directory, const ConsoleEnvironment& env);
