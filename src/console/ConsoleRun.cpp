#include "console/ConsoleRun.h"

#include <curses.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <iostream>
#include <mutex>
#include <vector>

#include "compare/ComparisonJson.h"
#include "compare/ComparisonText.h"
#include "console/Interrupts.h"
#include "console/LongOptions.h"
#include "console/ProgressLines.h"
#include "console/Screen.h"
#include "console/ScreenText.h"
#include "console/ShortOptions.h"
#include "console/Terminal.h"
#include "console/TestRunLog.h"
#include "report/HtmlReport.h"
#include "results/ReplacementFile.h"
#include "results/ResultsFile.h"
#include "results/Scores.h"
#include "results/SubmitSettings.h"
#include "results/TestCatalog.h"
#include "simd/ExtendedInstructions.h"

namespace {

const int ESCAPE_KEY = 27;
const char* const EXTRA_KEYS = "S: Submit Results";

struct SequenceKey {
    int key;
    int sequence;  // TEST_AUTORUN value
};
const SequenceKey SEQUENCE_KEYS[] = {{'a', AUTO_RUN_ALL}, {'c', AUTO_RUN_CPU}, {'m', AUTO_RUN_MEMORY}};

bool SaveWithBaseline(Baseline& b, const std::string& path) { return b.Save(path); }
bool UploadWithBaseline(Baseline& b, const std::string& directory) { return b.UploadBaseline(directory); }
double EntryPointRate() { return ExtendedInstructionsTest(1.0, 0); }
bool IsTerminal(int fd) { return isatty(fd) == 1; }

bool IsDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Submission wants the directory without a trailing '/'.
std::string TrimDirectory(std::string directory) {
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    return directory;
}

std::string ProgramName(int argc, char** argv) {
    if (argc < 1 || argv[0] == nullptr) return "ombrix";
    std::string path = argv[0];
    return path.substr(path.find_last_of('/') + 1);
}

const int DEFAULT_TERMINAL_COLUMNS = 80;

int TerminalColumns(int fd) {
    struct winsize size;
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return DEFAULT_TERMINAL_COLUMNS;
}

// Runs `work` as a stretch a signal may abandon; false when a stop was
// already pending and nothing ran.
bool RunAbandonable(const std::function<void()>& work) {
    if (!BeginAbandonable()) return false;
    work();
    EndAbandonable();
    return true;
}

// The screen of one console run and the messages on its free rows.
class ConsoleScreen {
public:
    ConsoleScreen(Baseline& b, bool interactive) : b_(b), interactive_(interactive) {}

    bool Open() { return terminal_.Open(); }
    void Close() { terminal_.Close(); }
    bool IsOpen() const { return terminal_.IsOpen(); }

    void Redraw() {
        std::lock_guard<std::mutex> lock(ConsoleLock());
        DrawAll();
    }

    void ShowMessage(const std::string& message) {
        std::lock_guard<std::mutex> lock(ConsoleLock());
        message_ = message;
        PutConsoleRow(MESSAGE_ROW, message_);
    }

    // The status column before each run: keys typed during a sequence are
    // dropped, and a resized window is drawn anew.
    StatusDisplay StatusDisplayForRuns() {
        return [this](Baseline& b) {
            std::lock_guard<std::mutex> lock(ConsoleLock());
            if (DiscardPendingKeys()) {
                DrawAll();
            } else {
                PrintTestStatus(b);
            }
        };
    }

    int NextKey() {
        std::lock_guard<std::mutex> lock(ConsoleLock());
        return WaitForKey();
    }

    void DropTypedKeys() {
        std::lock_guard<std::mutex> lock(ConsoleLock());
        DiscardPendingKeys();
    }

private:
    void DrawAll() {
        ClearForRedraw();
        PrintMainScreen(b_);
        PrintTestStatus(b_);
        PutConsoleRow(MESSAGE_ROW, message_);
        if (interactive_) PutConsoleRow(EXTRA_KEYS_ROW, EXTRA_KEYS);
    }

    Baseline& b_;
    bool interactive_;
    std::string message_;
    TerminalScreen terminal_;
};

class ConsoleRun {
public:
    ConsoleRun(const ConsoleEnvironment& env, const std::string& program)
        : env_(env), out_(*env.out), err_(*env.err), program_(program) {}

    int Run(int argc, char** argv);

private:
    int Refuse(const std::string& reason) {
        err_ << program_ << ": " << reason << "\n" << UsageText(program_);
        return USAGE_EXIT_STATUS;
    }

    int EntryPoint();
    int Compare();
    bool WriteJson(const std::string& path, const Comparison& comparison);
    int OneTest(int test, Baseline& b);
    int AutomaticRun(int autoRun, Baseline& b);
    int Interactive(Baseline& b);
    void InteractiveSequence(int sequence, Baseline& b, ConsoleScreen& screen);
    int InterruptedStatus() { return PendingStopSignal() != 0 ? INTERRUPTED_EXIT_STATUS : 0; }

    void TakeOverSignals() {
        if (env_.handleInterrupts) InstallInterruptHandling();
    }

    // The environment's steps with this run's display, every run recorded
    // in runLog_.
    SequenceSteps StepsWith(StatusDisplay display) {
        SequenceSteps steps = env_.steps;
        steps.showStatus = std::move(display);
        return StepsRecordingInto(steps, runLog_);
    }

    const ConsoleEnvironment& env_;
    std::ostream& out_;
    std::ostream& err_;
    std::string program_;
    ConsoleOptions options_;
    TestRunLog runLog_;
};

int ConsoleRun::Run(int argc, char** argv) {
    std::string error;
    if (!ParseConsoleOptions(argc, argv, options_, error)) return Refuse(error);
    if (options_.help) {
        out_ << UsageText(program_);
        return 0;
    }
    if (options_.version) {
        out_ << VersionText() << "\n";
        return 0;
    }
    if (options_.verify) {
        if (options_.runOneTest || options_.submit || options_.shortWords.size() > 1) {
            return Refuse("--verify takes no other options");
        }
        return env_.checkResultsFile(options_.verifyPath, out_, err_);
    }
    bool comparing = options_.compare || !options_.reportPath.empty();
    if (comparing) return Compare();
    // Until runs write JSON themselves, --json belongs to the comparison.
    if (!options_.jsonPath.empty()) return Refuse("--json goes with --compare or --report");
    if (argc <= 1 && !env_.isTerminal(STDOUT_FILENO)) return EntryPoint();

    Baseline b;
    b.GenerateBaseline();
    int autoRun = NO_AUTO_RUN;
    std::vector<char*> words;
    for (std::string& word : options_.shortWords) words.push_back(&word[0]);
    if (!SetParameters(static_cast<int>(words.size()), words.data(), b, autoRun)) {
        return Refuse("options not accepted");
    }
    if (options_.runOneTest) {
        if (autoRun != NO_AUTO_RUN || options_.submit) return Refuse("--test runs alone: no -r, no --submit");
        int test = FindTestByName(options_.testName);
        if (test < 0) return Refuse("unknown test '" + options_.testName + "'");
        return OneTest(test, b);
    }
    if (options_.submit && autoRun == NO_AUTO_RUN) return Refuse("--submit needs an automatic run (-r 1, 2 or 3)");
    options_.resultsDirectory = TrimDirectory(options_.resultsDirectory);
    if (!IsDirectory(options_.resultsDirectory)) {
        return Refuse("results directory '" + options_.resultsDirectory + "' is not a directory");
    }
    if (autoRun != NO_AUTO_RUN) return AutomaticRun(autoRun, b);
    if (!env_.isTerminal(STDIN_FILENO) || !env_.isTerminal(STDOUT_FILENO)) {
        return Refuse("the interactive screen needs a terminal; use -r 1, 2 or 3 to run without one");
    }
    return Interactive(b);
}

int ConsoleRun::EntryPoint() {
    Baseline newBaseline;
    newBaseline.GenerateBaseline();
    double score = env_.entryPointRate();
    out_ << score << std::endl;
    return 0;
}

int ConsoleRun::Compare() {
    if (options_.verify || options_.runOneTest || options_.submit) {
        return Refuse("--compare and --report take results files only");
    }
    std::vector<std::string> paths(options_.shortWords.begin() + 1, options_.shortWords.end());
    for (const std::string& path : paths) {
        if (!path.empty() && path[0] == '-')
            return Refuse("--compare and --report take results files, not '" + path + "'");
    }
    size_t fewest = options_.compare ? 2 : 1;
    if (paths.size() < fewest)
        return Refuse(options_.compare ? "--compare needs two or more results files" : "--report needs results files");

    std::vector<ComparedFile> files;
    std::vector<std::string> warnings;
    std::string error;
    if (!LoadComparedFiles(paths, files, error, warnings)) {
        err_ << program_ << ": " << error << "\n";
        return USAGE_EXIT_STATUS;
    }
    for (const std::string& warning : warnings) err_ << program_ << ": " << warning << "\n";
    Comparison comparison = CompareFiles(files);

    bool jsonToOutput = options_.jsonPath == "-";
    if (options_.compare && !jsonToOutput) {
        TableStyle style;
        style.bars = env_.isTerminal(STDOUT_FILENO);
        if (style.bars) style.width = TerminalColumns(STDOUT_FILENO);
        out_ << ComparisonTable(comparison, style);
    }
    if (!options_.jsonPath.empty() && !WriteJson(options_.jsonPath, comparison)) return FAILED_EXIT_STATUS;
    if (!options_.reportPath.empty()) {
        if (!WriteHtmlReport(comparison, options_.reportPath, CHART_JS_PATH, error)) {
            err_ << program_ << ": " << error << "\n";
            return FAILED_EXIT_STATUS;
        }
        (jsonToOutput ? err_ : out_) << "Report written to " << options_.reportPath << "\n";
    }
    out_.flush();
    return 0;
}

bool ConsoleRun::WriteJson(const std::string& path, const Comparison& comparison) {
    std::string text = ComparisonJson(comparison).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (path == "-") {
        out_ << text;
        return true;
    }
    ReplacementFile file(path);
    std::string error;
    if (file.Open(error) && file.Commit(text, error)) return true;
    err_ << program_ << ": cannot write '" << path << "': " << error << "\n";
    return false;
}

int ConsoleRun::OneTest(int test, Baseline& b) {
    TakeOverSignals();
    SequenceSteps steps = StepsWith(ProgressLines(err_));
    ResetSequenceState();
    TestStatus[test] = TEST_QUEUED;
    steps.resetScore(test, b);
    int deliveredRuns = 0;
    if (!RunAbandonable([&] { deliveredRuns = RunTestIterations(test, b, steps); })) {
        return INTERRUPTED_EXIT_STATUS;
    }
    if (InterruptedStatus() != 0) return INTERRUPTED_EXIT_STATUS;
    out_ << TEST_CATALOG[test].name << ": " << GetFormattedResult(test, b) << "\n";
    for (const std::string& line : SubResultLines(test, b)) out_ << line << "\n";
    if (deliveredRuns == 0) {
        err_ << program_ << ": no run of " << TEST_CATALOG[test].name << " delivered a result\n";
        return FAILED_EXIT_STATUS;
    }
    return 0;
}

int ConsoleRun::AutomaticRun(int autoRun, Baseline& b) {
    TakeOverSignals();
    ResetSequenceState();
    ConsoleScreen screen(b, false);
    bool drawn = env_.isTerminal(STDOUT_FILENO) && screen.Open();
    SequenceSteps steps = StepsWith(drawn ? screen.StatusDisplayForRuns() : ProgressLines(err_));
    if (drawn) screen.Redraw();

    if (!RunAbandonable([&] { RunSequenceFor(autoRun, b, steps); })) return INTERRUPTED_EXIT_STATUS;
    // A stop asked for after the last run still keeps the results unsaved.
    if (InterruptedStatus() != 0) return INTERRUPTED_EXIT_STATUS;

    ConsoleOutcome saved = SaveResults(b, options_.resultsDirectory, env_);
    if (drawn) screen.ShowMessage(saved.message);
    ConsoleOutcome submitted{false, false, ""};
    if (options_.submit) {
        if (drawn) screen.ShowMessage("Submitting results ...");
        if (!RunAbandonable([&] { submitted = SubmitResults(b, options_.resultsDirectory, env_); })) {
            return INTERRUPTED_EXIT_STATUS;
        }
        if (drawn) {
            screen.ShowMessage(submitted.message);
            screen.Redraw();
        }
    }
    screen.Close();

    // The screen is gone once the program ends: the results stay readable.
    out_ << PlainResultsTable(b);
    (saved.done ? out_ : err_) << saved.message << "\n";
    if (options_.submit) (submitted.done ? out_ : err_) << submitted.message << "\n";
    out_.flush();
    if (InterruptedStatus() != 0) return INTERRUPTED_EXIT_STATUS;
    bool submissionFailed = submitted.attempted && !submitted.done;
    return saved.done && !submissionFailed ? 0 : FAILED_EXIT_STATUS;
}

int ConsoleRun::Interactive(Baseline& b) {
    TakeOverSignals();
    ResetSequenceState();
    ConsoleScreen screen(b, true);
    if (!screen.Open()) {
        err_ << program_ << ": cannot set up the terminal screen (check TERM)\n";
        return FAILED_EXIT_STATUS;
    }
    screen.Redraw();
    for (;;) {
        int stop = PendingStopSignal();
        // Ctrl-C is the announced way out when no test runs.
        if (stop != 0) return stop == SIGINT ? 0 : INTERRUPTED_EXIT_STATUS;
        int key = screen.NextKey();
        if (key == ERR) continue;
        if (key == ESCAPE_KEY) return 0;
        if (key == KEY_RESIZE) {
            screen.Redraw();
            continue;
        }
        int lower = key < 256 ? std::tolower(key) : key;
        for (const SequenceKey& sequenceKey : SEQUENCE_KEYS) {
            if (lower == sequenceKey.key) InteractiveSequence(sequenceKey.sequence, b, screen);
        }
        if (lower == 's') {
            screen.ShowMessage("Submitting results ...");
            ConsoleOutcome submitted{false, false, ""};
            if (RunAbandonable([&] { submitted = SubmitResults(b, options_.resultsDirectory, env_); })) {
                screen.ShowMessage(submitted.message);
                screen.Redraw();
            }
        }
    }
}

void ConsoleRun::InteractiveSequence(int sequence, Baseline& b, ConsoleScreen& screen) {
    screen.ShowMessage("");
    SequenceSteps steps = StepsWith(screen.StatusDisplayForRuns());
    if (!RunAbandonable([&] { RunSequenceFor(sequence, b, steps); })) return;
    // Keys pressed during the run are not orders for afterwards.
    screen.DropTypedKeys();
    if (PendingStopSignal() != 0) return;
    // The results on screen are no longer the ones submitted before.
    b.mResultsUploaded = false;
    screen.ShowMessage(SaveResults(b, options_.resultsDirectory, env_).message);
    screen.Redraw();
}

bool SubmissionConfigured() {
    SubmitSettings settings;
    std::string error;
    return LoadSubmitSettings(settings, error);
}

}  // namespace

ConsoleEnvironment DefaultConsoleEnvironment() {
    return ConsoleEnvironment{
        DefaultSequenceSteps(), SaveWithBaseline, UploadWithBaseline, SubmissionConfigured, VerifyResultsFile,
        EntryPointRate,         IsTerminal,       &std::cout,         &std::cerr,           true};
}

ConsoleOutcome SaveResults(Baseline& b, const std::string& directory, const ConsoleEnvironment& env) {
    std::string path = TrimDirectory(directory) + "/" + ResultsFileName(b.mTimeStamp);
    if (env.saveResults(b, path)) return {true, true, "Results saved to " + path};
    return {false, true, "Results could not be saved to " + path};
}

ConsoleOutcome SubmitResults(Baseline& b, const std::string& directory, const ConsoleEnvironment& env) {
    if (b.mIsTranslated || b.mProcessor.empty()) return {false, false, "Results submission disabled"};
    if (!b.ResultsComplete()) return {false, false, "Results incomplete: run all tests before submitting"};
    if (!env.submissionConfigured()) return {false, false, "Results submission is not configured"};
    if (!env.submitResults(b, TrimDirectory(directory))) return {false, true, "Results submission failed"};
    b.mResultsUploaded = true;
    return {true, true, SubmissionLine(b)};
}

int RunConsole(int argc, char** argv, const ConsoleEnvironment& env) {
    std::string program = ProgramName(argc, argv);
    try {
        return ConsoleRun(env, program).Run(argc, argv);
    } catch (const std::exception& error) {
        // The screen, if any, is restored by the unwinding.
        *env.err << program << ": " << error.what() << "\n";
        return FAILED_EXIT_STATUS;
    }
}
