#pragma once
// What the bench programs share: the command line (options from a table,
// --repetitions, --help, test names from the catalog, and a refusal of any
// word not understood), figures repeated and summarised as median, minimum
// and maximum, and the resource use of the process.
//
// Every figure is printed twice: as a row of a table under its block's
// heading, and as one line for scripts,
//   BENCH program=NAME figure=ID unit="UNIT" n=N median=X min=X max=X
// where ID never contains a space and UNIT never contains a double quote.

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "results/Baseline.h"
#include "results/TestCatalog.h"
#include "run/RunProgress.h"
#include "run/Sequences.h"
#include "statistics/Descriptive.h"
#include "timing/PerformanceTimer.h"

// The settings a bench program can take; each program declares which of
// them it reads, with its own defaults.
struct BenchSettings {
    int seconds = 1;
    int workers = 0;  // 0: the machine's logical processors
    int cores = 0;    // 0: as probed
    int repetitions = 1;
    std::vector<int> tests;  // as named on the command line; all the program runs when none is
};

// An option that takes a whole number within a range.
struct BenchOption {
    const char* word;       // "-d"
    const char* longWord;   // "--duration", or nullptr
    const char* valueName;  // "SECONDS"
    int lowest;
    int highest;
    int BenchSettings::*setting;
    const char* help;       // what it sets
    const char* automatic;  // what the setting's 0 stands for, or nullptr when 0 is not its default
};

struct BenchProgram {
    const char* name;     // "cpu_workloads": the program is mBench<name>
    const char* purpose;  // the lines after the usage line
    BenchSettings defaults;
    std::vector<BenchOption> options;
    // The tests it runs (named by short name or number); nullptr: it takes no test names.
    bool (*runsTest)(int test);
};

const int MOST_BENCH_SECONDS = 3600;
const int MOST_BENCH_REPETITIONS = 1000;

inline const BenchOption REPETITIONS_OPTION = {
    "--repetitions",       nullptr, "N", 1, MOST_BENCH_REPETITIONS, &BenchSettings::repetitions,
    "runs of each figure", nullptr};

// ---- The command line ----

inline const BenchOption* FindBenchOption(const BenchProgram& program, const std::string& word) {
    if (word == REPETITIONS_OPTION.word) return &REPETITIONS_OPTION;
    for (const BenchOption& option : program.options) {
        if (word == option.word || (option.longWord != nullptr && word == option.longWord)) return &option;
    }
    return nullptr;
}

// The whole word as a number within [lowest, highest].
inline bool ParseBenchNumber(const std::string& text, int lowest, int highest, int& value) {
    char* end = nullptr;
    long parsed = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || parsed < lowest || parsed > highest) return false;
    value = static_cast<int>(parsed);
    return true;
}

inline std::string BenchTestNames(const BenchProgram& program) {
    std::string names;
    int first = -1, last = -1;
    for (const TestDescriptor& test : TEST_CATALOG) {
        if (!program.runsTest(test.number)) continue;
        names += std::string(names.empty() ? "" : " ") + test.shortName;
        if (first < 0) first = test.number;
        last = test.number;
    }
    return names + " (or " + std::to_string(first) + " to " + std::to_string(last) + ")";
}

inline std::string BenchOptionLine(const BenchProgram& program, const BenchOption& option) {
    std::string words = option.word;
    if (option.longWord != nullptr) words += std::string(", ") + option.longWord;
    words += std::string(" ") + option.valueName;
    int defaultValue = program.defaults.*(option.setting);
    std::string defaultText =
        defaultValue == 0 && option.automatic != nullptr ? option.automatic : std::to_string(defaultValue);
    char line[256];
    std::snprintf(line, sizeof line, "  %-24s %s (%d to %d; default %s)\n", words.c_str(), option.help, option.lowest,
                  option.highest, defaultText.c_str());
    return line;
}

inline std::string BenchUsage(const BenchProgram& program) {
    std::string usage = std::string("Usage: mBench") + program.name + " [OPTION ...]" +
                        (program.runsTest != nullptr ? " [TEST ...]" : "") + "\n" + program.purpose + "\n\n";
    for (const BenchOption& option : program.options) usage += BenchOptionLine(program, option);
    usage += BenchOptionLine(program, REPETITIONS_OPTION);
    usage += "  --help                   show this text\n";
    if (program.runsTest != nullptr) usage += "TEST: one or more of " + BenchTestNames(program) + "; default all\n";
    usage +=
        "\nEach figure is a row (median, minimum, maximum over the repetitions) and a line\n"
        "BENCH program=NAME figure=ID unit=\"UNIT\" n=N median=X min=X max=X\n";
    return usage;
}

enum class BenchWords { Run, Help, Refused };

// Reads argv into `settings`, which start as the program's defaults. On a
// word it does not take, `refusal` names the word and why; the settings are
// then incomplete.
inline BenchWords ParseBenchWords(const BenchProgram& program, int argc, char** argv, BenchSettings& settings,
                                  std::string& refusal) {
    settings = program.defaults;
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        if (word == "--help") return BenchWords::Help;
        if (word.size() > 1 && word[0] == '-') {
            // Both "--repetitions 5" and "--repetitions=5" are understood.
            size_t equals = word.find('=');
            std::string name = word.substr(0, equals);
            const BenchOption* option = FindBenchOption(program, name);
            if (option == nullptr) {
                refusal = "refused '" + word + "': unknown option";
                return BenchWords::Refused;
            }
            std::string value;
            if (equals != std::string::npos) {
                value = word.substr(equals + 1);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                refusal = "refused '" + word + "': it needs a value (" + option->valueName + ")";
                return BenchWords::Refused;
            }
            if (!ParseBenchNumber(value, option->lowest, option->highest, settings.*(option->setting))) {
                refusal = "refused '" + name + " " + value + "': " + option->valueName + " is a whole number from " +
                          std::to_string(option->lowest) + " to " + std::to_string(option->highest);
                return BenchWords::Refused;
            }
            continue;
        }
        int test = program.runsTest != nullptr ? FindTestByName(word) : -1;
        if (test < 0 || !program.runsTest(test)) {
            refusal =
                "refused '" + word + "': " +
                (program.runsTest != nullptr ? "not a test this program runs" : "this program takes no test names");
            return BenchWords::Refused;
        }
        settings.tests.push_back(test);
    }
    if (program.runsTest != nullptr && settings.tests.empty()) {
        for (const TestDescriptor& test : TEST_CATALOG) {
            if (program.runsTest(test.number)) settings.tests.push_back(test.number);
        }
    }
    return BenchWords::Run;
}

// True when the program should run. Otherwise the usage has been printed
// (--help: on standard output, status 0; a refused word: the refusal and
// the usage on standard error, status 2) and `exitStatus` is set.
inline bool ReadBenchCommandLine(const BenchProgram& program, int argc, char** argv, BenchSettings& settings,
                                 int& exitStatus) {
    std::string refusal;
    switch (ParseBenchWords(program, argc, argv, settings, refusal)) {
    case BenchWords::Run:
        return true;
    case BenchWords::Help:
        std::fputs(BenchUsage(program).c_str(), stdout);
        exitStatus = 0;
        return false;
    case BenchWords::Refused:
        break;
    }
    std::fprintf(stderr, "mBench%s: %s\n%s", program.name, refusal.c_str(), BenchUsage(program).c_str());
    exitStatus = 2;
    return false;
}

// A bench program's main: reads the command line, then runs `body` with the
// settings and returns its status.
template <typename Body>
int RunBenchProgram(const BenchProgram& program, int argc, char** argv, Body body) {
    BenchSettings settings;
    int exitStatus = 0;
    if (!ReadBenchCommandLine(program, argc, argv, settings, exitStatus)) return exitStatus;
    return body(settings);
}

// The machine as probed, with the duration, workers and cores the command
// line gave in place of the probed ones.
inline void DescribeBenchMachine(const BenchSettings& settings, Baseline& record) {
    record.GenerateBaseline();
    record.mTestDuration = settings.seconds;
    if (settings.workers > 0) record.mNumTestProcesses = settings.workers;
    if (settings.cores > 0) record.mNumCores = settings.cores;
}

// ---- Resource use ----

struct BenchResourceUse {
    int64_t wallNs;
    double cpuSelfSeconds;      // user and system time of this process
    double cpuChildrenSeconds;  // of the child processes it has waited for
    double peakSelfMiB;         // resident memory
    double peakChildrenMiB;     // of the largest child waited for
};

inline BenchResourceUse BenchResourceUseNow() {
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    auto cpuSeconds = [](const rusage& usage) {
        return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
               usage.ru_stime.tv_usec / 1e6;
    };
    // ru_maxrss is in KiB on Linux.
    return {getTimeNSec(), cpuSeconds(self), cpuSeconds(children), self.ru_maxrss / 1024.0,
            children.ru_maxrss / 1024.0};
}

// ---- Figures ----

// "Integer Math (integer): " and the settings a block of figures ran with.
inline std::string BenchTestHeading(int test, const std::string& settingsText) {
    return std::string(TEST_CATALOG[test].name) + " (" + TEST_CATALOG[test].shortName + "): " + settingsText;
}

struct BenchFigure {
    std::string id;     // figure= of the BENCH line
    std::string label;  // first column of the table
    std::string unit;
    std::vector<double> samples;
};

// Six significant digits (at most six decimals), never in exponent form:
// figures are compared by eye and by scripts.
inline std::string FormatBenchNumber(double value) {
    if (!std::isfinite(value)) return value != value ? "nan" : value > 0 ? "inf" : "-inf";
    if (value == 0) return "0";
    int integerDigits = static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1;
    int decimals = std::min(std::max(6 - integerDigits, 0), 6);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The figures of one block, in the order they were first added; each run
// adds one sample to each.
class BenchFigures {
public:
    void Add(const std::string& id, const std::string& label, const std::string& unit, double value) {
        for (BenchFigure& figure : mFigures) {
            if (figure.id == id) {
                figure.samples.push_back(value);
                return;
            }
        }
        mFigures.push_back({id, label, unit, {value}});
    }

    // The stored result of `test` in its catalog unit, and its sub-results
    // (indexed by the catalog's slots; nullptr for a test without any).
    void AddTestResult(int test, double stored, const double* subResults) {
        const TestDescriptor& row = TEST_CATALOG[test];
        if (!(stored > 0)) mRunsWithoutResult++;
        Add(row.shortName, row.name, row.unitText, stored / row.displayDivisor);
        for (int k = 0; k < row.subResultCount; k++) {
            const SubResultDescriptor& sub = row.subResults[k];
            Add(std::string(row.shortName) + "." + IdWord(sub.label), std::string("  ") + sub.label, row.unitText,
                subResults[sub.slot] / row.displayDivisor);
        }
    }

    // What one run cost: wall time and the CPU time of this process and of
    // the child processes it waited for.
    void AddRunCost(const std::string& idPrefix, const BenchResourceUse& before, const BenchResourceUse& after) {
        Add(idPrefix + ".wall", "  wall time", "s", (after.wallNs - before.wallNs) / 1e9);
        Add(idPrefix + ".cpu-self", "  CPU time, this process", "s", after.cpuSelfSeconds - before.cpuSelfSeconds);
        Add(idPrefix + ".cpu-children", "  CPU time, child processes", "s",
            after.cpuChildrenSeconds - before.cpuChildrenSeconds);
    }

    const std::vector<BenchFigure>& All() const { return mFigures; }
    int RunsWithoutResult() const { return mRunsWithoutResult; }

private:
    static std::string IdWord(std::string text) {
        std::replace(text.begin(), text.end(), ' ', '-');
        return text;
    }

    std::vector<BenchFigure> mFigures;
    int mRunsWithoutResult = 0;
};

// One run of a test in a sequence, as the bench sees it: what the run added
// to the record (and to its sub-results and the second prime run's entry)
// and the resource use before and after it.
struct BenchSequenceRun {
    int test;
    double added;
    std::vector<double> subResultsAdded;  // indexed by the catalog's slots
    double crossPlatformAdded;            // mCpuPrimesCrossPlatfrom
    BenchResourceUse before;
    BenchResourceUse after;
};

// The display a bench gives the sequence: the figures of every run.
template <typename OnRun>
class BenchSequenceRuns : public RunProgress {
public:
    BenchSequenceRuns(BenchFigures& figures, OnRun& onRun) : mFigures(figures), mOnRun(onRun) {}

    void RunStarting(Baseline& record, const RunSession&, int test) override {
        mSubResultsBefore = SubResultValues(record, test);
        mCrossPlatformBefore = record.mCpuPrimesCrossPlatfrom;
        mBefore = BenchResourceUseNow();
    }

    void RunFinished(Baseline& record, const RunSession&, int test, double added) override {
        BenchSequenceRun run{test, added, SubResultValues(record, test), 0, mBefore, BenchResourceUseNow()};
        for (size_t k = 0; k < run.subResultsAdded.size(); k++) run.subResultsAdded[k] -= mSubResultsBefore[k];
        run.crossPlatformAdded = record.mCpuPrimesCrossPlatfrom - mCrossPlatformBefore;
        mFigures.AddTestResult(test, added, run.subResultsAdded.data());
        mFigures.AddRunCost(TEST_CATALOG[test].shortName, run.before, run.after);
        mOnRun(run, mFigures);
    }

private:
    static std::vector<double> SubResultValues(const Baseline& record, int test) {
        const double* values = SubResultsOf(record, test);
        std::vector<double> copy(std::max(NUM_SIMD_SUBTESTS, NUM_ENCRYPTION_SUBTESTS), 0.0);
        for (int k = 0; values != nullptr && k < TEST_CATALOG[test].subResultCount; k++) {
            int slot = TEST_CATALOG[test].subResults[k].slot;
            copy[slot] = values[slot];
        }
        return copy;
    }

    BenchFigures& mFigures;
    OnRun& mOnRun;
    std::vector<double> mSubResultsBefore;
    double mCrossPlatformBefore = 0;
    BenchResourceUse mBefore{};
};

// One program's run: repeated blocks of figures, then the resource use of
// the whole process; the exit status says whether every test gave a result.
class BenchRun {
public:
    BenchRun(const BenchProgram& program, const BenchSettings& settings)
        : mProgram(program), mRepetitions(settings.repetitions), mStart(BenchResourceUseNow()) {}

    // Calls runOnce(figures) once per repetition, each call adding one
    // sample to every figure it reports, then prints the block.
    template <typename RunOnce>
    void Repeat(const std::string& heading, RunOnce runOnce) {
        BenchFigures figures;
        for (int i = 0; i < mRepetitions; i++) runOnce(figures);
        PrintBlock(heading, figures);
    }

    // One block per test asked for, each test run through the program's own
    // sequence step (RunTestIterations: its runner, the run session's log,
    // the mean over the runs that delivered), once per repetition, on
    // `record`. Every run adds its figure, its sub-results and its cost;
    // onRun(run, figures) adds a program's own figures of it.
    template <typename Heading, typename OnRun>
    void RepeatEachTestInSequence(const std::vector<int>& tests, Baseline& record, Heading heading, OnRun onRun) {
        for (int test : tests) {
            BenchFigures figures;
            BenchSequenceRuns<OnRun> runs(figures, onRun);
            RunSession session;
            SequenceSteps steps = DefaultSequenceSteps(&session, &runs);
            record.mTestIterations = mRepetitions;
            steps.resetScore(test, record);
            RunTestIterations(test, record, steps);
            PrintBlock(heading(test), figures);
        }
    }

    // One block per test asked for, in the order asked: heading(test) names
    // the block and runOnce(test, figures) is one repetition of it (for
    // workloads run in this process, outside any sequence).
    template <typename Heading, typename RunOnce>
    void RepeatEachTest(const std::vector<int>& tests, Heading heading, RunOnce runOnce) {
        for (int test : tests) {
            Repeat(heading(test), [&](BenchFigures& figures) { runOnce(test, figures); });
        }
    }

    // Prints the resource use of the process so far; returns the exit
    // status: 1 when a run gave no result, else 0.
    int Finish() {
        BenchResourceUse now = BenchResourceUseNow();
        BenchFigures figures;
        figures.Add("process.wall", "wall time", "s", (now.wallNs - mStart.wallNs) / 1e9);
        figures.Add("process.cpu-self", "CPU time, this process", "s", now.cpuSelfSeconds);
        figures.Add("process.cpu-children", "CPU time, child processes", "s", now.cpuChildrenSeconds);
        figures.Add("process.peak-rss-self", "peak resident memory, this process", "MiB", now.peakSelfMiB);
        figures.Add("process.peak-rss-children", "peak resident memory, largest child", "MiB", now.peakChildrenMiB);
        Print("Resource use of the whole run", figures);
        std::fflush(stdout);
        return mFailed ? 1 : 0;
    }

private:
    void PrintBlock(const std::string& heading, const BenchFigures& figures) {
        Print(heading + ", " + std::to_string(mRepetitions) + " repetition(s)", figures);
        if (figures.RunsWithoutResult() > 0) {
            std::printf("  no result in %d of %d runs\n", figures.RunsWithoutResult(), mRepetitions);
            mFailed = true;
        }
        std::fflush(stdout);
    }

    void Print(const std::string& heading, const BenchFigures& figures) const {
        std::printf("\n%s\n  %-38s %12s %12s %12s  %s\n", heading.c_str(), "", "median", "min", "max", "unit");
        for (const BenchFigure& figure : figures.All()) {
            std::printf("  %-38s %12s %12s %12s  %s\n", figure.label.c_str(), MedianText(figure).c_str(),
                        MinText(figure).c_str(), MaxText(figure).c_str(), figure.unit.c_str());
        }
        for (const BenchFigure& figure : figures.All()) {
            std::printf("BENCH program=%s figure=%s unit=\"%s\" n=%zu median=%s min=%s max=%s\n", mProgram.name,
                        figure.id.c_str(), figure.unit.c_str(), figure.samples.size(), MedianText(figure).c_str(),
                        MinText(figure).c_str(), MaxText(figure).c_str());
        }
    }

    static std::string MedianText(const BenchFigure& f) { return FormatBenchNumber(Median(f.samples).value_or(0)); }
    static std::string MinText(const BenchFigure& f) {
        return FormatBenchNumber(*std::min_element(f.samples.begin(), f.samples.end()));
    }
    static std::string MaxText(const BenchFigure& f) {
        return FormatBenchNumber(*std::max_element(f.samples.begin(), f.samples.end()));
    }

    const BenchProgram& mProgram;
    int mRepetitions;
    BenchResourceUse mStart;
    bool mFailed = false;
};

// One test's workload run in this process, one worker: the peak resident
// memory it starts from, then its repetitions and the run's resource use.
template <typename RunOnce>
int RunWorkloadInThisProcess(const BenchProgram& program, const BenchSettings& settings, int test, RunOnce runOnce) {
    std::printf("peak resident memory before the first run %s MiB\n",
                FormatBenchNumber(BenchResourceUseNow().peakSelfMiB).c_str());
    BenchRun run(program, settings);
    run.Repeat(BenchTestHeading(test, std::to_string(settings.seconds) + " s, 1 worker in this process"), runOnce);
    return run.Finish();
}
