// --test NAME: one test, as many times as -i says, and with --per-kind once
// more on each kind of processor alone; its result, sub-results and
// results by kind printed; no results file.

#include "console/ConsoleModes.h"
#include "run/PerKindRuns.h"
#include "console/ProgressLines.h"
#include "console/ScreenText.h"
#include "results/Scores.h"
#include "results/TestCatalog.h"

// Returns INTERRUPTED_EXIT_STATUS after an interruption, FAILED_EXIT_STATUS when no run delivered
// or the JSON document could not be written, and 0 otherwise.
int RunOneTestMode(ConsoleContext& context, int test) {
    context.TakeOverSignals();
    Baseline& b = context.mRecord;
    RunSession& session = context.mSession;
    ProgressLines lines(context.mErr);
    SequenceSteps steps = context.StepsWith(lines);
    session.Reset();
    session.TestStatus[test] = TEST_QUEUED;
    steps.resetScore(test, b);
    int deliveredRuns = 0;
    std::vector<std::string> perKindNotes;
    bool runsDone = RunAbandonable([&] {
        lines.MachineBusy(context.IdleCheckMessage());
        session.BeginSequence();
        deliveredRuns = RunTestIterations(test, b, steps);
        if (context.mOptions.perKind) perKindNotes = RunPerKind(b, steps);
    });
    // Either sign of an interruption, from RunAbandonable or from the context, ends the mode here,
    // before a result or JSON is written.
    if (!runsDone || context.InterruptedStatus() != 0) return INTERRUPTED_EXIT_STATUS;
    std::ostream& text = context.TextOut();
    text << TEST_CATALOG[test].name << ": " << GetFormattedResult(test, b);
    const std::string& marks = session.mTestMarks[test].marks;
    if (!marks.empty()) text << "  (" << marks << ")";
    text << "\n";
    for (const std::string& line : SubResultLines(test, b)) text << line << "\n";
    for (const std::string& line : KindResultLines(test, session)) text << line << "\n";
    for (const std::string& note : perKindNotes) context.mErr << note << "\n";
    // Comes before the check of deliveredRuns, so a test without a result still gets its JSON
    // document. The results file name is empty because this mode saves none. An interruption
    // during the write is looked for next and outranks both kinds of failure.
    bool jsonWritten = WriteJson(context, "");
    if (context.InterruptedStatus() != 0) return INTERRUPTED_EXIT_STATUS;
    if (deliveredRuns == 0) {
        ReportTestsWithoutResult(context);
        return FAILED_EXIT_STATUS;
    }
    return jsonWritten ? 0 : FAILED_EXIT_STATUS;
}
