// -r 1, 2 or 3: a sequence without keys, on the screen when standard output
// is a terminal, else with progress lines, and with --per-kind the
// processor tests again on each kind of processor alone; then the results
// saved (and submitted with --submit), a plain table, and the evidence
// files.

#include <unistd.h>

#include "console/ConsoleModes.h"
#include "console/ConsoleScreen.h"
#include "console/ProgressLines.h"
#include "console/ScreenText.h"
#include "run/PerKindRuns.h"

int RunAutomaticMode(ConsoleContext& context) {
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
    display.Redraw();

    std::vector<std::string> perKindNotes;
    bool sequenceDone = RunAbandonable([&] {
        if (options.waitIdle) display.WaitingForQuiet();
        display.MachineBusy(context.IdleCheckMessage());
        session.BeginSequence();
        display.KindsFound(ScreenKindsLine(session));
        RunSequenceFor(options.autoRun, b, steps);
        if (!options.perKind) return;
        perKindNotes = RunPerKind(b, steps);
        display.KindRunsDone();
    });
    if (!sequenceDone) return INTERRUPTED_EXIT_STATUS;
    // A stop asked for after the last run still keeps the results unsaved.
    if (context.InterruptedStatus() != 0) return INTERRUPTED_EXIT_STATUS;

    ConsoleOutcome saved = SaveResults(b, options.resultsDirectory, context.mEnv);
    std::string sidecarProblem = WriteSidecar(context, saved);
    display.Saved(saved.message, sidecarProblem.empty() ? session.EvidenceSummaryLine() : sidecarProblem);
    ConsoleOutcome submitted{false, false, ""};
    if (options.submit) {
        display.Submitting();
        std::string savedPath = saved.done ? saved.path : "";
        if (!RunAbandonable([&] { submitted = SubmitResults(b, savedPath, context.mEnv); })) {
            return INTERRUPTED_EXIT_STATUS;
        }
        display.Submitted(submitted.message);
    }
    screen.Close();

    // The screen is gone once the program ends: the results stay readable.
    std::ostream& text = context.TextOut();
    text << PlainResultsTable(b, session);
    std::string summary = session.EvidenceSummaryLine();
    if (!summary.empty()) text << summary << "\n";
    (saved.done ? text : context.mErr) << saved.message << "\n";
    if (!sidecarProblem.empty()) context.mErr << sidecarProblem << "\n";
    for (const std::string& note : perKindNotes) context.mErr << note << "\n";
    if (options.submit) (submitted.done ? text : context.mErr) << submitted.message << "\n";
    text.flush();
    bool testsFailed = ReportTestsWithoutResult(context);
    bool jsonWritten = WriteJson(context, saved.done ? ResultsNameOf(saved.path) : "");
    if (context.InterruptedStatus() != 0) return INTERRUPTED_EXIT_STATUS;
    bool submissionFailed = options.submit && !submitted.done;
    return saved.done && !submissionFailed && !testsFailed && jsonWritten ? 0 : FAILED_EXIT_STATUS;
}
