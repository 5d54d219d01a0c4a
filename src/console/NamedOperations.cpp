/*
 * Runs the full, processor or memory sequence on one shared session, with a status column that is
 * redrawn through the two-argument PrintTestStatus before a run starts and after a group is
 * scored.
 */
#include "console/NamedOperations.h"

#include "console/Screen.h"
#include "run/Sequences.h"

namespace {

// The status column before each run and once a group is scored.
class StatusColumn : public RunProgress {
public:
    void RunStarting(Baseline& results, const RunSession& session, int) override { PrintTestStatus(results, session); }
    void GroupScored(Baseline& results, const RunSession& session) override { PrintTestStatus(results, session); }
};

SequenceSteps ScreenSteps() {
    // Static because the returned steps carry its address and are used after this function has
    // returned.
    static StatusColumn statusColumn;
    return DefaultSequenceSteps(&DefaultRunSession(), &statusColumn);
}

}  // namespace

RunSession& DefaultRunSession() {
    static RunSession session;
    return session;
}

void RunAllTests(Baseline& b) { RunAllTests(b, ScreenSteps()); }
void RunAllCPUTests(Baseline& b) { RunAllCPUTests(b, ScreenSteps()); }
void RunAllMemTests(Baseline& b) { RunAllMemTests(b, ScreenSteps()); }

void PrintTestStatus(Baseline& b) { PrintTestStatus(b, DefaultRunSession()); }

void UploadResults(Baseline&) {}
