#include "console/ConsoleRun.h"

#include <curses.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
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
#include "evidence/EvidenceDocument.h"
#include "evidence/IdleCheck.h"
#include "report/HtmlReport.h"
#include "results/ReplacementFile.h"
#include "results/ResultsFile.h"
#include "results/Scores.h"
#include "results/Submission.h"
#include "results/SubmitSettings.h"
#include "results/TestCatalog.h"
#include "simd/ExtendedInstructions.h"

namespace {

const int ESCAPE_KEY = 27;
// What the record's identifiers hold while a registration reply is awaited.
const int UNKNOWN_IDENTIFIER = -1;
const char* const EXTRA_KEYS = "S: Submit Results";

struct SequenceKey {
    int key;
    int sequence;  // TEST_AUTORUN value
};
const SequenceKey SEQUENCE_KEYS[] = {{'a', AUTO_RUN_ALL}, {'c', AUTO_RUN_CPU}, {'m', AUTO_RUN_MEMORY}};

bool SaveWithBaseline(Baseline& b, const std::string& directory, std::string& path) {
    return SaveNewResultsFile(b, directory, path);
}
bool UploadWithBaseline(Baseline& b, const std::string& directory) {
    bool uploaded = b.UploadBaseline(directory);
    if (SubmissionMessageLineOpen()) std::cerr << "\n";  // libcurl's text ends without one
    return uploaded;
}
double EntryPointRate() { return ExtendedInstructionsTest(1.0, 0); }
bool IsTerminal(int fd) { return isatty(fd) == 1; }
void DescribeThisMachine(Baseline& b) { b.GenerateBaseline(); }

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

// A results file's name without its directories.
std::string ResultsNameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Submission wants the directory without a trailing '/'.
std::string TrimDirectory(std::string directory) {
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    return directory;
}

std::string EscapedControls(const std::string& text) {
    static const char HEX[] = "0123456789abcdef";
    std::string escaped;
    for (unsigned char c : text) {
        if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            escaped += std::string("\\x") + HEX[c >> 4] + HEX[c & 15];
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return escaped;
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
        : env_(env), out_(*env.out), err_(*env.err), program_(program), runLog_(env.gatherEvidence) {}

    int Run(int argc, char** argv);

private:
    // The reason may quote what was typed: control characters in it are
    // shown escaped, never sent to the terminal.
    int Refuse(const std::string& reason) {
        err_ << program_ << ": " << EscapedControls(reason) << "\n" << UsageText(program_);
        return USAGE_EXIT_STATUS;
    }

    std::vector<char*> ShortWords();
    std::string ShortOptionsRefusal(int& autoRun);
    std::string CombinationRefusal(int autoRun);
    int EntryPoint();
    int Compare();
    bool WriteComparisonJson(const std::string& path, const Comparison& comparison);
    int OneTest(int test, Baseline& b);
    int AutomaticRun(int autoRun, Baseline& b);
    int Interactive(Baseline& b);
    void InteractiveSequence(int sequence, Baseline& b, ConsoleScreen& screen);
    int InterruptedStatus() { return PendingStopSignal() != 0 ? INTERRUPTED_EXIT_STATUS : 0; }
    bool ReportTestsWithoutResult();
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
        if (options_.runOneTest || options_.submit || options_.outGiven || options_.shortWords.size() > 1 ||
            !options_.jsonPath.empty() || options_.waitIdle) {
            return Refuse("--verify takes no other options");
        }
        return env_.checkResultsFile(options_.verifyPath, out_, err_);
    }
    bool comparing = options_.compare || !options_.reportPath.empty();
    if (comparing) return Compare();
    if (argc <= 1 && !env_.isTerminal(STDOUT_FILENO)) return EntryPoint();

    // The whole command line is checked before the machine is probed: a
    // refused one does nothing else.
    int autoRun = NO_AUTO_RUN;
    std::string refusal = ShortOptionsRefusal(autoRun);
    if (refusal.empty()) refusal = CombinationRefusal(autoRun);
    if (!refusal.empty()) return Refuse(refusal);

    Baseline b;
    env_.describeMachine(b);
    std::vector<char*> words = ShortWords();
    SetParameters(static_cast<int>(words.size()), words.data(), b, autoRun);
    if (options_.runOneTest) return OneTest(FindTestByName(options_.testName), b);
    if (autoRun != NO_AUTO_RUN) return AutomaticRun(autoRun, b);
    return Interactive(b);
}

std::vector<char*> ConsoleRun::ShortWords() {
    std::vector<char*> words;
    for (std::string& word : options_.shortWords) words.push_back(&word[0]);
    return words;
}

// The short options' refusal, found on a record the probes have not filled
// (what -p changes depends on the machine, whether it is accepted does not).
std::string ConsoleRun::ShortOptionsRefusal(int& autoRun) {
    Baseline unprobed;
    std::vector<char*> words = ShortWords();
    std::string refusal;
    SetParameters(static_cast<int>(words.size()), words.data(), unprobed, autoRun, refusal);
    return refusal;
}

// Why the options cannot go together, or the place cannot take the results.
std::string ConsoleRun::CombinationRefusal(int autoRun) {
    if (options_.runOneTest) {
        if (autoRun != NO_AUTO_RUN || options_.submit) return "--test runs alone: no -r, no --submit";
        if (FindTestByName(options_.testName) < 0) return "unknown test '" + options_.testName + "'";
        return std::string();
    }
    // Only a run of all tests gives the complete results a submission needs.
    if (options_.submit && autoRun != AUTO_RUN_ALL) return "--submit needs an automatic run of all tests (-r 3)";
    if (!options_.jsonPath.empty() && autoRun == NO_AUTO_RUN) {
        return "--json needs an automatic run (-r 1, 2 or 3) or --test";
    }
    options_.resultsDirectory = TrimDirectory(options_.resultsDirectory);
    std::string directoryRefusal = ResultsDirectoryRefusal(options_.resultsDirectory);
    if (!directoryRefusal.empty()) return "results directory '" + options_.resultsDirectory + "': " + directoryRefusal;
    if (autoRun == NO_AUTO_RUN && (!env_.isTerminal(STDIN_FILENO) || !env_.isTerminal(STDOUT_FILENO))) {
        return "the interactive screen needs a terminal; use -r 1, 2 or 3 to run without one";
    }
    return std::string();
}

int ConsoleRun::EntryPoint() {
    Baseline newBaseline;
    env_.describeMachine(newBaseline);
    double score = env_.entryPointRate();
    out_ << score << std::endl;
    return 0;
}

int ConsoleRun::Compare() {
    if (options_.verify || options_.runOneTest || options_.submit || options_.waitIdle || options_.outGiven) {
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
    if (!options_.jsonPath.empty() && !WriteComparisonJson(options_.jsonPath, comparison)) return FAILED_EXIT_STATUS;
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

bool ConsoleRun::WriteComparisonJson(const std::string& path, const Comparison& comparison) {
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
        ReportTestsWithoutResult();
        return FAILED_EXIT_STATUS;
    }
    return jsonWritten ? 0 : FAILED_EXIT_STATUS;
}

// One line on standard error for each test of this run that delivered no
// result, with the reasons noted; true when there was any.
bool ConsoleRun::ReportTestsWithoutResult() {
    std::vector<int> tests = TestsThatDeliveredNothing(runLog_);
    for (int test : tests) {
        std::string why = WhyNothingDelivered(runLog_, test);
        err_ << program_ << ": no run of " << TEST_CATALOG[test].name << " delivered a result"
             << (why.empty() ? std::string() : ": " + why) << "\n";
    }
    return !tests.empty();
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
    bool testsFailed = ReportTestsWithoutResult();
    bool jsonWritten = WriteJson(b, saved.done ? ResultsNameOf(saved.path) : "");
    if (InterruptedStatus() != 0) return INTERRUPTED_EXIT_STATUS;
    bool submissionFailed = options_.submit && !submitted.done;
    return saved.done && !submissionFailed && !testsFailed && jsonWritten ? 0 : FAILED_EXIT_STATUS;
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

// The same load the submission itself makes, so its refusal is the one shown.
bool SubmissionConfigured(std::string& reason) {
    SubmitSettings settings;
    return LoadSubmitSettings(settings, reason);
}

}  // namespace

ConsoleEnvironment DefaultConsoleEnvironment() {
    return ConsoleEnvironment{DefaultSequenceSteps(),
                              SaveWithBaseline,
                              UploadWithBaseline,
                              SubmissionConfigured,
                              VerifyResultsFile,
                              EntryPointRate,
                              IsTerminal,
                              DescribeThisMachine,
                              &std::cout,
                              &std::cerr,
                              true,
                              CheckMachineIdle,
                              true};
}

ConsoleOutcome SaveResults(Baseline& b, const std::string& directory, const ConsoleEnvironment& env) {
    std::string path;
    if (env.saveResults(b, TrimDirectory(directory), path)) return {true, true, "Results saved to " + path, path};
    return {false, true, "Results could not be saved to " + path, path};
}

ConsoleOutcome SubmitResults(Baseline& b, const std::string& directory, const ConsoleEnvironment& env) {
    if (b.mIsTranslated || b.mProcessor.empty()) return {false, false, "Results submission disabled"};
    if (!b.ResultsComplete()) return {false, false, "Results incomplete: run all tests before submitting"};
    std::string refusal;
    if (!env.submissionConfigured(refusal)) return {false, false, refusal};
    // Only numbers this reply carried may make an address: marked unknown
    // first, and the record's earlier ones put back when the reply lacks them.
    const int earlierDBId = b.DBId;
    const int earlierSalt = b.filenameSalt;
    const std::string earlierHost = b.mRegisteredWebHost;
    b.DBId = UNKNOWN_IDENTIFIER;
    b.filenameSalt = UNKNOWN_IDENTIFIER;
    b.mResultsUploaded = false;
    bool submitted = env.submitResults(b, TrimDirectory(directory));
    bool complete = b.DBId != UNKNOWN_IDENTIFIER && b.filenameSalt != UNKNOWN_IDENTIFIER;
    if (!submitted || !complete) {
        b.DBId = earlierDBId;
        b.filenameSalt = earlierSalt;
        b.mRegisteredWebHost = earlierHost;
    }
    if (!submitted) return {false, true, "Results submission failed"};
    if (!complete) return {false, true, "Results submission failed: the service's reply was incomplete"};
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
