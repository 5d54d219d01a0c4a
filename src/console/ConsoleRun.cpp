#include "console/ConsoleRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "common/DescriptorOutput.h"
#include "console/ConsoleModes.h"
#include "console/ShortOptions.h"
#include "results/ResultsFile.h"
#include "submission/SubmitSettings.h"
#include "results/TestCatalog.h"
#include "sidecar/EvidenceSidecar.h"
#include "simd/ExtendedInstructions.h"
#include "sysinfo/Affinity.h"
#include "run/Rounds.h"
#include "sysinfo/SystemInfo.h"

namespace {

// The test a soak runs: the one --test names, else the one that heats the
// processors most (see SoakMode.cpp).
int SoakTestOf(const ConsoleOptions& options) {
    return options.runOneTest ? FindTestByName(options.testName) : DEFAULT_SOAK_TEST;
}

bool SaveWithBaseline(Baseline& b, const std::string& directory, std::string& path, std::string& problem) {
    return SaveNewResultsFile(b, directory, path, problem);
}
bool SubmitSavedFile(Baseline& b, const std::string& resultsPath, std::vector<std::string>& problems) {
    return b.SubmitResultsFile(resultsPath, problems);
}
double EntryPointRate() { return ExtendedInstructionsTest(1.0, 0); }
bool IsTerminal(int fd) { return isatty(fd) == 1; }
std::vector<std::string> DescribeThisMachine(Baseline& b) {
    ProbeFailureList failures;
    b.GenerateBaseline(&failures);
    return failures.Lines();
}

// The machine described once, and what could not be read of it said once.
void DescribeMachine(ConsoleContext& context) {
    std::vector<std::string> failures = context.mEnv.describeMachine(context.mRecord);
    if (failures.empty()) return;
    std::string joined;
    for (const std::string& failure : failures) joined += (joined.empty() ? "" : "; ") + failure;
    context.Say("the machine could not be fully described: " + joined);
}

std::optional<IdleReport> CheckMachineIdle(bool wait, double waitSeconds) {
    return wait ? WaitForIdle(waitSeconds) : CheckIdle();
}

// The same load the submission itself makes, so its refusal is the one shown.
bool SubmissionConfigured(std::string& reason) {
    SubmitSettings settings;
    return LoadSubmitSettings(settings, reason);
}

std::string ProgramName(int argc, char** argv) {
    if (argc < 1 || argv[0] == nullptr) return "ombrix";
    std::string path = argv[0];
    return path.substr(path.find_last_of('/') + 1);
}

// Why no results file can be created in `directory`, or empty: found by
// creating and removing a file there, since permissions alone do not tell
// (root, a read-only file system).
std::string ResultsDirectoryRefusal(const std::string& directory) {
    struct stat info;
    if (stat(directory.c_str(), &info) != 0) return std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return std::strerror(ENOTDIR);
    std::string probe = directory + "/.ombrix-write-check-XXXXXX";
    int fd = mkstemp(&probe[0]);
    if (fd < 0) return std::strerror(errno);
    close(fd);
    unlink(probe.c_str());
    return std::string();
}

// --per-kind runs processor tests only.
std::string PerKindRefusal(const ConsoleOptions& options, ConsoleMode mode) {
    if (!options.perKind) return "";
    bool processorTests =
        mode == MODE_ONE_TEST ? IsCpuTest(FindTestByName(options.testName)) : options.autoRun != AUTO_RUN_MEMORY;
    return processorTests ? "" : "--per-kind runs processor tests again: use -r 1, -r 3 or --test with one of them";
}

// --cpus: every processor listed exists, is online and may be used by this
// process. The processors this process may use before it narrows them are
// the ones each sequence's start probes.
std::string CpusRefusal(ConsoleContext& context) {
    ConsoleOptions& options = context.mOptions;
    if (options.cpusText.empty()) return "";
    ProcessorSets sets = ReadProcessors(context.mEnv.processorSources).Sets();
    CpuListParse chosen = ChooseCpus("--cpus", options.cpusText, sets);
    if (!chosen.refusal.empty()) return chosen.refusal;
    CpuNumbers usable;
    for (int cpu : sets.allowed) {
        if (ContainsCpu(sets.online, cpu)) usable.push_back(cpu);
    }
    context.mSession.ProbeAtStart(usable);
    return "";
}

// Confines this process, and with it every worker and thread it starts
// later, to the chosen processors; why not when the kernel would not, or
// kept fewer of them (a cgroup's cpuset narrower than the list).
std::string ConfineToChosenCpus(const ConsoleOptions& options) {
    if (options.cpusText.empty()) return "";
    std::string refusal = ConfineToCpus(options.cpus);
    if (!refusal.empty()) return "--cpus " + options.cpusText + ": " + refusal;
    AllowedCpus now = QueryAllowedCpus();
    if (now.problem.empty() && now.cpus != options.cpus) {
        return "--cpus " + options.cpusText + ": the kernel let this process use only " + FormatCpuList(now.cpus) +
               " (a cpuset narrower than the list?)";
    }
    return "";
}

// Rounds, the stopping rule and the options that tune them go together in
// one way only; -i's back-to-back runs are the other way of repeating.
std::string RoundsRefusal(const ConsoleOptions& options, const RunSettings& checked) {
    bool rounds = options.rounds > 1;
    if (rounds && options.untilStable) {
        return "--rounds and --until-stable do not go together: the stopping rule chooses the rounds";
    }
    if ((rounds || options.untilStable) && checked.iterations > 1) {
        return std::string(rounds ? "--rounds" : "--until-stable") +
               " and -i do not go together: each round runs every test once; use one or the other";
    }
    if (options.seedGiven && !rounds && !options.untilStable) return "--seed goes with --rounds or --until-stable";
    if (options.budgetGiven && !options.untilStable) return "--budget goes with --until-stable";
    return "";
}

// The sequences' plan from the options: rounds in an order from the seed
// given or a fresh one, the stopping rule with its budget.
RoundPlan PlanOf(const ConsoleOptions& options) {
    RoundPlan plan;
    plan.rounds = options.rounds;
    plan.seed = options.seedGiven ? options.seed : FreshRoundSeed();
    if (options.untilStable) plan.stablePercent = options.stablePercent;
    if (options.budgetGiven) plan.budgetSeconds = options.budgetMinutes * 60;
    return plan;
}

// Why the accepted options still cannot run: an unknown test, processors
// that cannot be used, a results directory that cannot take files, a
// screen without a terminal.
std::string RunRefusal(ConsoleContext& context, ConsoleMode mode) {
    ConsoleOptions& options = context.mOptions;
    bool namesTest = mode == MODE_ONE_TEST || (mode == MODE_SOAK && options.runOneTest);
    if (namesTest && FindTestByName(options.testName) < 0) {
        return "unknown test '" + options.testName + "'";
    }
    if (mode == MODE_SOAK && !IsCpuTest(SoakTestOf(options))) {
        return "--soak runs a processor test; " + std::string(TEST_CATALOG[SoakTestOf(options)].name) +
               " is a memory test";
    }
    std::string refusal = PerKindRefusal(options, mode);
    if (refusal.empty()) refusal = CpusRefusal(context);
    if (!refusal.empty()) return refusal;
    if (mode == MODE_ONE_TEST) return context.ChooseOutputs({});
    options.resultsDirectory = TrimDirectory(options.resultsDirectory);
    std::string directoryRefusal = ResultsDirectoryRefusal(options.resultsDirectory);
    if (!directoryRefusal.empty()) return "results directory '" + options.resultsDirectory + "': " + directoryRefusal;
    const ConsoleEnvironment& env = context.mEnv;
    if (mode == MODE_INTERACTIVE && (!env.isTerminal(STDIN_FILENO) || !env.isTerminal(STDOUT_FILENO))) {
        return "the interactive screen needs a terminal; use -r 1, 2 or 3 to run without one";
    }
    return context.ChooseOutputs({});
}

int EntryPoint(ConsoleContext& context) {
    DescribeMachine(context);
    double score = context.mEnv.entryPointRate();
    context.mOut << score << std::endl;
    return 0;
}

// The modes that run tests: the whole command line is checked before the
// machine is probed, so a refused one does nothing else.
int RunTests(ConsoleContext& context, int argc) {
    ConsoleOptions& options = context.mOptions;
    RunSettings checked{1, TEST_DURATION_MEDIUM, TEST_NUM_LOOPS, NO_AUTO_RUN};
    std::string refusal;
    if (!ApplyShortOptions(options.shortWords, checked, refusal)) return context.Refuse(refusal);
    options.autoRun = checked.autoRun;
    ConsoleMode mode = ModeOf(options, argc, true);
    refusal = ModeRefusal(options, mode);
    if (refusal.empty()) refusal = RoundsRefusal(options, checked);
    if (refusal.empty()) refusal = RunRefusal(context, mode);
    if (refusal.empty()) refusal = ConfineToChosenCpus(options);
    if (!refusal.empty()) return context.Refuse(refusal);

    Baseline& b = context.mRecord;
    DescribeMachine(context);
    // The default worker count follows the chosen processors; -p still says otherwise.
    if (!options.cpus.empty()) b.mNumTestProcesses = static_cast<int>(options.cpus.size());
    std::vector<char*> words;
    for (std::string& word : options.shortWords) words.push_back(&word[0]);
    int autoRun = NO_AUTO_RUN;
    SetParameters(static_cast<int>(words.size()), words.data(), b, autoRun);
    context.mSession.SetPlan(PlanOf(options));
    switch (mode) {
    case MODE_ONE_TEST:
        return RunOneTestMode(context, FindTestByName(options.testName));
    case MODE_SOAK:
        return RunSoakMode(context, SoakTestOf(options));
    case MODE_AUTOMATIC:
    case MODE_AUTOMATIC_ALL:
        return RunAutomaticMode(context);
    default:
        return RunInteractiveMode(context);
    }
}

int Run(ConsoleContext& context, int argc, char** argv) {
    ConsoleOptions& options = context.mOptions;
    std::string error;
    if (!ParseConsoleOptions(argc, argv, options, error)) return context.Refuse(error);
    ConsoleMode mode = ModeOf(options, argc, context.mEnv.isTerminal(STDOUT_FILENO));
    bool checkedFirst = mode == MODE_VERIFY || mode == MODE_COMPARE || mode == MODE_SOAK;
    std::string refusal = checkedFirst ? ModeRefusal(options, mode) : "";
    if (refusal.empty() && mode == MODE_COMPARE) {
        refusal = context.ChooseOutputs({options.shortWords.begin() + 1, options.shortWords.end()});
    }
    if (!refusal.empty()) return context.Refuse(refusal);
    switch (mode) {
    case MODE_INFO:
        context.mOut << (options.help ? UsageText(context.mProgram) : VersionText() + "\n");
        return 0;
    case MODE_VERIFY:
        return context.mEnv.checkResultsFile(options.verifyPath, context.mOut, context.mErr);
    case MODE_COMPARE:
        return RunCompareMode(context);
    case MODE_ENTRY_POINT:
        return EntryPoint(context);
    default:
        return RunTests(context, argc);
    }
}

}  // namespace

// Standard output through a buffer that keeps why a write failed; never
// flushed by a destructor, so a forked worker that leaves writes nothing.
std::ostream& StandardOutput() {
    static DescriptorOutput* buffer = new DescriptorOutput(STDOUT_FILENO);
    static std::ostream* stream = new std::ostream(buffer);
    return *stream;
}

ConsoleEnvironment DefaultConsoleEnvironment() {
    return ConsoleEnvironment{DefaultSequenceSteps(),
                              SaveWithBaseline,
                              SubmitSavedFile,
                              SubmissionConfigured,
                              VerifyResultsAndEvidence,
                              EntryPointRate,
                              IsTerminal,
                              DescribeThisMachine,
                              &StandardOutput(),
                              &std::cerr,
                              true,
                              CheckMachineIdle,
                              true};
}

int RunConsole(int argc, char** argv, Baseline& b, const ConsoleEnvironment& env) {
    ConsoleContext context(env, b, ProgramName(argc, argv));
    int status = FAILED_EXIT_STATUS;
    try {
        status = Run(context, argc, argv);
    } catch (const std::exception& error) {
        // The screen, if any, is restored by the unwinding.
        context.Say(error.what());
    }
    return context.FinishStandardOutput(status);
}
