#pragma once
// What a console run works against: the runners and steps, saving and
// submitting, the terminal, the machine's probes. The program's own is
// DefaultConsoleEnvironment (ConsoleRun.h); tests stand in for any of them.

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "probes/IdleCheck.h"
#include "probes/SequenceProbes.h"
#include "probes/SoakSampler.h"
#include "results/Baseline.h"
#include "run/Sequences.h"
#include "sysinfo/ProcessorIdentities.h"

// What the console run calls outside itself, so tests can stand in for the
// runners, the results file and the terminal.
struct ConsoleEnvironment {
    SequenceSteps steps;  // runners and scores; the display and the session are chosen per run
    // Saves under a new results-file name in directory; path is the name
    // used, problem why it could not be saved.
    bool (*saveResults)(Baseline& b, const std::string& directory, std::string& path, std::string& problem);
    // Uploads and registers the results file saved at resultsPath; problems
    // holds what went wrong, a line each.
    bool (*submitResults)(Baseline& b, const std::string& resultsPath, std::vector<std::string>& problems);
    bool (*submissionConfigured)(std::string& reason);  // false with the settings' refusal
    int (*checkResultsFile)(const std::string& path, std::ostream& out, std::ostream& err);
    double (*entryPointRate)();
    bool (*isTerminal)(int fd);
    // The system probes (Baseline::GenerateBaseline); what they could not
    // read, a line each.
    std::vector<std::string> (*describeMachine)(Baseline& b);
    std::ostream* out;
    std::ostream* err;
    bool handleInterrupts;  // take over the terminating signals (the real program only)
    // Watches the machine before a sequence, waiting up to `waitSeconds` for
    // quiet when `wait` is set; nullptr: no check.
    std::optional<IdleReport> (*checkIdle)(bool wait, double waitSeconds) = nullptr;
    // Whether runs are watched for their evidence (load, clock, heat); runs
    // of stand-in runners have none worth gathering.
    bool gatherEvidence = false;
    // The processors' files (--cpus is checked against them, each
    // sequence's start reads them) and the probes of the processors.
    ProcessorSources processorSources = LiveProcessorSources();
    SpeedProbes speedProbes = LiveSpeedProbes();
    // A soak's clock and samples, the sampler pinned to the processor
    // given: the machine's own, once a second on a thread.
    std::function<std::unique_ptr<SoakWatch>(std::optional<int> cpu)> soakWatch = [](std::optional<int> cpu) {
        return LiveSoakWatch(LiveSoakSamplerSources(), cpu);
    };
};

// Exit statuses besides 0 and INTERRUPTED_EXIT_STATUS (130).
const int FAILED_EXIT_STATUS = 1;  // results not saved, submission failed, no result
const int USAGE_EXIT_STATUS = 2;   // command line refused
