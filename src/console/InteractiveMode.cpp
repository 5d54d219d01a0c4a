// The status screen and its keys: A, C and M run a sequence (saving the
// results afterwards), S submits them, ESC or Ctrl-C leaves.

#include <curses.h>
#include <signal.h>

#include <cctype>

#include "console/ConsoleModes.h"
#include "console/ConsoleScreen.h"
#include "console/Interrupts.h"
#include "console/Screen.h"
#include "console/ScreenText.h"
#include "results/TestCatalog.h"

namespace {

const int ESCAPE_KEY = 27;

// The keys that start a sequence, by the auto-run mode they stand for.
struct SequenceKey {
    int key;
    int sequence;  // TEST_AUTORUN value
};
const SequenceKey SEQUENCE_KEYS[] = {{'a', AUTO_RUN_ALL}, {'c', AUTO_RUN_CPU}, {'m', AUTO_RUN_MEMORY}};
const int SUBMIT_KEY = 's';

// Runs a sequence and saves its results; `savedPath` is then the results
// file of what the screen shows ("" when none could be saved).
void RunSequence(ConsoleContext& context, int sequence, ConsoleScreen& screen, std::string& savedPath) {
    Baseline& b = context.mRecord;
    screen.ShowMessage("");
    SequenceSteps steps = context.StepsWith(screen);
    bool sequenceDone = RunAbandonable([&] {
        if (context.mOptions.waitIdle) screen.WaitingForQuiet();
        screen.MachineBusy(context.IdleCheckMessage());
        context.mSession.BeginSequence();
        screen.KindsFound(ScreenKindsLine(context.mSession));
        RunSequenceFor(sequence, b, steps);
    });
    if (!sequenceDone) return;
    savedPath.clear();
    // Keys pressed during the run are not orders for afterwards.
    screen.DropTypedKeys();
    if (PendingStopSignal() != 0) return;
    // The results on screen are no longer the ones submitted before.
    b.mResultsUploaded = false;
    ConsoleOutcome saved = SaveResults(b, context.mOptions.resultsDirectory, context.mEnv);
    if (saved.done) savedPath = saved.path;
    std::string sidecarProblem = WriteSidecar(context, saved);
    screen.Saved(saved.message, sidecarProblem.empty() ? context.mSession.EvidenceSummaryLine() : sidecarProblem);
    screen.Redraw();
}

void Submit(ConsoleContext& context, ConsoleScreen& screen, const std::string& savedPath) {
    screen.Submitting();
    ConsoleOutcome submitted{false, false, ""};
    if (RunAbandonable([&] { submitted = SubmitResults(context.mRecord, savedPath, context.mEnv); })) {
        screen.Submitted(submitted.message);
    }
}

}  // namespace

int RunInteractiveMode(ConsoleContext& context) {
    context.TakeOverSignals();
    context.mSession.Reset();
    ConsoleScreen screen(context.mRecord, context.mSession, true);
    if (!screen.Open()) {
        context.Say("cannot set up the terminal screen (check TERM)");
        return FAILED_EXIT_STATUS;
    }
    screen.Redraw();
    std::string savedPath;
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
            if (lower == sequenceKey.key) RunSequence(context, sequenceKey.sequence, screen, savedPath);
        }
        if (lower == SUBMIT_KEY) Submit(context, screen, savedPath);
    }
}
