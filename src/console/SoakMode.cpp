// --soak MINUTES: one processor test back to back for that long, on the
// status screen (its row shows the run and its share of the first) or with
// a line per run; then the summary, the signed soak file where results
// files go, and with --json the summary as JSON. A first Ctrl-C ends the
// soak once its current run is over, with the summary of what ran, said to
// be partial; a second ends it at once.
//
// Without --test the soak runs the extended-instructions test
// (DEFAULT_SOAK_TEST): its vector kernels keep every worker's floating-point
// and vector units busy on data that stays in the first-level cache, with
// no waits on memory, the kernel or a library's allocator, which is the
// steadiest and highest power a processor test of the suite asks of a core;
// so it heats a board fastest, and its figure moves with the clock alone.

#include <unistd.h>

#include "common/TextCheck.h"
#include "console/ConsoleModes.h"
#include "console/ConsoleScreen.h"
#include "console/ProgressLines.h"
#include "console/Screen.h"
#include "console/ScreenText.h"
#include "evidence/SoakSummary.h"
#include "results/TestCatalog.h"
#include "run/SoakRun.h"
#include "sidecar/SoakFile.h"

namespace {

const char STOP_NOTICE[] = "Stopping after the current run (Ctrl-C again to stop at once) ...";

// A line in the characters the status screen draws.
std::string ForScreen(std::string line) {
    const std::pair<std::string, std::string> replacements[] = {{"°C", "C"}, {"→", "->"}, {"×", "x"}};
    for (const auto& [from, to] : replacements) {
        for (size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size())) {
            line.replace(at, from.size(), to);
        }
    }
    return line;
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : "; ") + part;
    return joined;
}

std::string Heading(const SoakRecord& record) {
    const SoakSettings& settings = record.settings;
    return "Soak: " + settings.testName + " for " + SoakDurationText(record.plannedSeconds) + ", runs of " +
           std::to_string(settings.durationSeconds) + " s with " + std::to_string(settings.processes) +
           (settings.processes == 1 ? " worker" : " workers") +
           (settings.cpus.empty() ? "" : " on cpu" + settings.cpus) + "; Ctrl-C ends it after the current run";
}

// Where the soak's own news goes: the screen's rows, or lines as each run
// ends (on the results' output: they are the soak's figures).
class SoakDisplay : public SoakProgress {
public:
    SoakDisplay(ConsoleContext& context, ConsoleScreen* screen) : mContext(context), mScreen(screen) {}

    void SoakStarting(const SoakRecord& record) override {
        if (mScreen != nullptr) {
            mScreen->ShowMessage(ForScreen(Heading(record)));
            if (!record.cannotSee.empty()) mScreen->ShowRow(EVIDENCE_ROW, ForScreen(Joined(record.cannotSee)));
            return;
        }
        mContext.mErr << VisibleText(Heading(record)) << std::endl;
        // What the machine does not show, said once.
        if (!record.cannotSee.empty()) mContext.Say(Joined(record.cannotSee));
    }

    void SoakRunDone(const SoakRecord& record) override {
        std::string line = SoakRunLine(record, record.runs.size() - 1);
        if (mScreen != nullptr) {
            mLines.push_back(line);
            mScreen->ShowMessage(ForScreen(line));
            return;
        }
        mContext.TextOut() << VisibleText(line) << std::endl;
    }

    // The lines the screen showed one at a time, for after it is gone.
    const std::vector<std::string>& Lines() const { return mLines; }

private:
    ConsoleContext& mContext;
    ConsoleScreen* mScreen;
    std::vector<std::string> mLines;
};

// Told under the console lock as the first stop signal arrives.
void NoticeStop(bool onScreen) {
    if (onScreen) {
        PutConsoleRow(MESSAGE_ROW, STOP_NOTICE);
        return;
    }
    std::string line = std::string("ombrix: ") + STOP_NOTICE + "\n";
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

bool WriteSummaryJson(ConsoleContext& context, const SoakRecord& record, const SoakSummary& summary,
                      const std::string& soakFile) {
    if (context.mOptions.jsonPath.empty()) return true;
    nlohmann::ordered_json document = SoakSummaryJson(summary, record);
    document["soak_file"] = soakFile.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(soakFile);
    return context.WriteTo(context.mJsonTarget, "the soak's summary",
                           document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
}

}  // namespace

int RunSoakMode(ConsoleContext& context, int test) {
    context.TakeOverSignals();
    Baseline& b = context.mRecord;
    const ConsoleOptions& options = context.mOptions;
    RunSession& session = context.mSession;
    session.Reset();
    ConsoleScreen screen(b, session, false);
    ProgressLines lines(context.mErr);
    bool drawn = context.mEnv.isTerminal(STDOUT_FILENO) && screen.Open();
    RunDisplay& display = drawn ? static_cast<RunDisplay&>(screen) : lines;
    SequenceSteps steps = context.StepsWith(display);
    // Without the screen the run lines say it all: no progress line per run.
    if (!drawn) steps.progress = nullptr;
    display.Redraw();

    bool ready = RunAbandonable([&] {
        if (options.waitIdle) display.WaitingForQuiet();
        display.MachineBusy(context.IdleCheckMessage());
        session.BeginSequence();
        display.KindsFound(ScreenKindsLine(session));
    });
    if (!ready || !BeginStoppable([drawn] { NoticeStop(drawn); })) return INTERRUPTED_EXIT_STATUS;
    SoakDisplay soak(context, drawn ? &screen : nullptr);
    std::unique_ptr<SoakWatch> watch = context.mEnv.soakWatch(SamplerCpu(session.Processors(), options.cpus));
    SoakPlan plan{test, options.soakMinutes, options.cpus.empty() ? "" : FormatCpuList(options.cpus)};
    SoakRecord record = RunSoak(plan, b, steps, *watch, &soak, [] { return PendingStopSignal() != 0; });
    EndStoppable();

    SoakSummary summary = SummarizeSoak(record);
    // Nothing measured, nothing kept.
    std::string soakPath;
    std::string error;
    bool saved = !record.runs.empty() &&
                 WriteSoakFile(TrimDirectory(options.resultsDirectory), b, record, summary, soakPath, error);
    std::string savedMessage = record.runs.empty() ? "No run was made: no soak file"
                               : saved             ? "Soak file saved to " + soakPath
                                                   : "Soak file could not be saved to " + soakPath + ": " + error;
    display.Saved(ForScreen(savedMessage), ForScreen(summary.verdict));
    screen.Close();

    // The screen is gone once the program ends: the runs and the summary stay readable.
    std::ostream& text = context.TextOut();
    for (const std::string& line : soak.Lines()) text << VisibleText(line) << "\n";
    text << VisibleText("Soak of " + record.settings.testName + ":") << "\n";
    for (const std::string& line : SoakSummaryLines(summary)) text << "  " << VisibleText(line) << "\n";
    (saved ? text : context.mErr) << VisibleText(savedMessage) << "\n";
    text.flush();
    bool jsonWritten = WriteSummaryJson(context, record, summary, saved ? ResultsNameOf(soakPath) : "");
    if (context.InterruptedStatus() != 0) return INTERRUPTED_EXIT_STATUS;
    return saved && summary.deliveredRuns > 0 && jsonWritten ? 0 : FAILED_EXIT_STATUS;
}
