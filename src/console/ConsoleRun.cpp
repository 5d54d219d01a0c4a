#include "console/ConsoleRun.h"

#include <curses.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <vector>

#include "console/Interrupts.h"
#include "console/LongOptions.h"
#include "console/Screen.h"
#include "console/ScreenText.h"
#include "console/ShortOptions.h"
#include "console/Terminal.h"
#include "console/TestRunLog.h"
#include "evidence/EvidenceDocument.h"
#include "evidence/IdleCheck.h"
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

// A results file's name without its directories.
std::string ResultsNameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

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

// Runs `work` as a stretch a signal may abandon; false when a stop was
// already pending and nothing ran.
bool RunAbandonable(const std::function<void()>& work) {
    if (!BeginAbandonable()) return false;
    work();
    EndAbandonable();
    return true;
}

// Without a screen, one line per test run on standard error.
StatusDisplay ProgressLines(std::ostream& err) {
    return [&err](Baseline& b) {
        for (int test = 0; test < NUM_TESTS; test++) {
            if (TestStatus[test] != TEST_RUNNING) continue;
            err << TEST_CATALOG[test].name << " (" << TestIteration << "/" << b.mTestIterations << ") ..." << std::endl;
        }
    };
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

    void ShowMessage(const std::string& message) { ShowRow(MESSAGE_ROW, message); }

    // Rows of messages (MESSAGE_ROW, EVIDENCE_ROW) stay through redraws.
    void ShowRow(int row, const std::string& message) {
        std::lock_guard<std::mutex> lock(ConsoleLock());
        rows_[row] = message;
        PutConsoleRow(row, message);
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
        for (const auto& [row, message] : rows_) PutConsoleRow(row, message);
        if (interactive_) PutConsoleRow(EXTRA_KEYS_ROW, EXTRA_KEYS);
    }

    Baseline& b_;
    bool interactive_;
    std::map<int, std::string> rows_;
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
    int OneTest(int test, Baseline& b);
    int AutomaticRun(int autoRun, Baseline& b);
    int Interactive(Baseline& b);
    void InteractiveSequence(int sequence, Baseline& b, ConsoleScreen& screen);
    int InterruptedStatus() { return PendingStopSignal() != 0 ? INTERRUPTED_EXIT_STATUS : 0; }
    std::string IdleCheckMessage();
    std::string WriteSidecar(Baseline& b, const ConsoleOutcome& saved);
    bool WriteJson(Baseline& b, const std::string& resultsFile);
    bool JsonToStandardOutput() const { return options_.jsonPath == "-"; }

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
        if (options_.runOneTest || options_.submit || options_.shortWords.size() > 1 || !options_.jsonPath.empty() ||
            options_.waitIdle) {
            return Refuse("--verify takes no other options");
        }
        return env_.checkResultsFile(options_.verifyPath, out_, err_);
    }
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
    if (!options_.jsonPath.empty() && autoRun == NO_AUTO_RUN) {
        return Refuse("--json needs an automatic run (-r 1, 2 or 3) or --test");
    }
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

int ConsoleRun::OneTest(int test, Baseline& b) {
    TakeOverSignals();
    SequenceSteps steps = StepsWith(ProgressLines(err_));
    ResetSequenceState();
    TestStatus[test] = TEST_QUEUED;
    steps.resetScore(test, b);
    int deliveredRuns = 0;
    bool runsDone = RunAbandonable([&] {
        std::string busy = IdleCheckMessage();
        if (!busy.empty()) err_ << busy << std::endl;
        deliveredRuns = RunTestIterations(test, b, steps);
    });
    if (!runsDone || InterruptedStatus() != 0) return INTERRUPTED_EXIT_STATUS;
    // With the document on standard output, the text goes to standard error.
    std::ostream& text = JsonToStandardOutput() ? err_ : out_;
    text << TEST_CATALOG[test].name << ": " << GetFormattedResult(test, b);
    if (!TestMarks[test].marks.empty()) text << "  (" << TestMarks[test].marks << ")";
    text << "\n";
    for (const std::string& line : SubResultLines(test, b)) text << line << "\n";
    bool jsonWritten = WriteJson(b, "");
    if (deliveredRuns == 0) {
        err_ << program_ << ": no run of " << TEST_CATALOG[test].name << " delivered a result\n";
        return FAILED_EXIT_STATUS;
    }
    return jsonWritten ? 0 : FAILED_EXIT_STATUS;
}

int ConsoleRun::AutomaticRun(int autoRun, Baseline& b) {
    TakeOverSignals();
    ResetSequenceState();
    ConsoleScreen screen(b, false);
    bool drawn = env_.isTerminal(STDOUT_FILENO) && screen.Open();
    SequenceSteps steps = StepsWith(drawn ? screen.StatusDisplayForRuns() : ProgressLines(err_));
    if (drawn) screen.Redraw();

    bool sequenceDone = RunAbandonable([&] {
        if (drawn && options_.waitIdle) screen.ShowRow(EVIDENCE_ROW, "Waiting for the machine to be quiet ...");
        std::string busy = IdleCheckMessage();
        if (drawn) screen.ShowRow(EVIDENCE_ROW, busy);
        if (!drawn && !busy.empty()) err_ << busy << std::endl;
        RunSequenceFor(autoRun, b, steps);
    });
    if (!sequenceDone) return INTERRUPTED_EXIT_STATUS;
    // A stop asked for after the last run still keeps the results unsaved.
    if (InterruptedStatus() != 0) return INTERRUPTED_EXIT_STATUS;

    ConsoleOutcome saved = SaveResults(b, options_.resultsDirectory, env_);
    std::string sidecarProblem = WriteSidecar(b, saved);
    if (drawn) {
        screen.ShowMessage(saved.message);
        screen.ShowRow(EVIDENCE_ROW, sidecarProblem.empty() ? EvidenceSummaryLine() : sidecarProblem);
    }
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
    // With the document on standard output, the text goes to standard error.
    std::ostream& text = JsonToStandardOutput() ? err_ : out_;
    text << PlainResultsTable(b);
    std::string summary = EvidenceSummaryLine();
    if (!summary.empty()) text << summary << "\n";
    (saved.done ? text : err_) << saved.message << "\n";
    if (!sidecarProblem.empty()) err_ << sidecarProblem << "\n";
    if (options_.submit) (submitted.done ? text : err_) << submitted.message << "\n";
    text.flush();
    bool jsonWritten = WriteJson(b, saved.done ? ResultsNameOf(saved.path) : "");
    if (InterruptedStatus() != 0) return INTERRUPTED_EXIT_STATUS;
    bool submissionFailed = submitted.attempted && !submitted.done;
    return saved.done && !submissionFailed && jsonWritten ? 0 : FAILED_EXIT_STATUS;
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
    bool sequenceDone = RunAbandonable([&] {
        if (options_.waitIdle) screen.ShowRow(EVIDENCE_ROW, "Waiting for the machine to be quiet ...");
        screen.ShowRow(EVIDENCE_ROW, IdleCheckMessage());
        RunSequenceFor(sequence, b, steps);
    });
    if (!sequenceDone) return;
    // Keys pressed during the run are not orders for afterwards.
    screen.DropTypedKeys();
    if (PendingStopSignal() != 0) return;
    // The results on screen are no longer the ones submitted before.
    b.mResultsUploaded = false;
    ConsoleOutcome saved = SaveResults(b, options_.resultsDirectory, env_);
    std::string sidecarProblem = WriteSidecar(b, saved);
    screen.ShowMessage(saved.message);
    screen.ShowRow(EVIDENCE_ROW, sidecarProblem.empty() ? EvidenceSummaryLine() : sidecarProblem);
    screen.Redraw();
}

// Before a sequence: whether others keep the machine busy, after waiting
// for quiet when asked; "" when it is quiet or cannot be told.
std::string ConsoleRun::IdleCheckMessage() {
    if (env_.checkIdle == nullptr) return "";
    std::optional<IdleReport> report = env_.checkIdle(options_.waitIdle, options_.waitIdleSeconds);
    if (!report || report->Quiet()) return "";
    if (options_.waitIdle) {
        return "Not quiet within " + std::to_string(static_cast<long>(options_.waitIdleSeconds)) +
               " s: " + BusyMachineText(*report);
    }
    return BusyMachineText(*report);
}

// The evidence file beside a saved results file; "" or what went wrong.
std::string ConsoleRun::WriteSidecar(Baseline& b, const ConsoleOutcome& saved) {
    // Only beside a results file that is there.
    if (!saved.done || saved.path.empty() || access(saved.path.c_str(), F_OK) != 0) return "";
    std::string error;
    std::string path = SidecarPath(saved.path);
    if (WriteEvidenceFile(path, EvidenceDocument(b, runLog_.Evidence(), ResultsNameOf(saved.path)), error)) return "";
    return "Evidence could not be saved to " + path + ": " + error;
}

// The document for --json; false (with a message) when it could not be written.
bool ConsoleRun::WriteJson(Baseline& b, const std::string& resultsFile) {
    if (options_.jsonPath.empty()) return true;
    nlohmann::ordered_json document = EvidenceDocument(b, runLog_.Evidence(), resultsFile);
    if (JsonToStandardOutput()) {
        out_ << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << std::endl;
        return true;
    }
    std::string error;
    if (WriteEvidenceFile(options_.jsonPath, document, error)) return true;
    err_ << program_ << ": cannot write " << options_.jsonPath << ": " << error << "\n";
    return false;
}

std::optional<IdleReport> CheckMachineIdle(bool wait, double waitSeconds) {
    return wait ? WaitForIdle(waitSeconds) : CheckIdle();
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
        EntryPointRate,         IsTerminal,       &std::cout,         &std::cerr,           true,
        CheckMachineIdle};
}

ConsoleOutcome SaveResults(Baseline& b, const std::string& directory, const ConsoleEnvironment& env) {
    std::string path = TrimDirectory(directory) + "/" + ResultsFileName(b.mTimeStamp);
    if (env.saveResults(b, path)) return {true, true, "Results saved to " + path, path};
    return {false, true, "Results could not be saved to " + path, path};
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
