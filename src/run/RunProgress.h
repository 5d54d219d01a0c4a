#pragma once
// What a sequence tells whoever shows it: the status screen, the progress
// lines of a run without a screen, a bench's table. Each call shows nothing
// unless the display wants it.

#include <string>

class Baseline;
class RunSession;

class RunProgress {
public:
    virtual ~RunProgress() = default;
    // Before each run of a test; the session says which test runs and
    // where the sequence stands.
    virtual void RunStarting(Baseline& results, const RunSession& session, int test);
    // After it, with what it added to the test's entry (0: nothing delivered).
    virtual void RunFinished(Baseline& results, const RunSession& session, int test, double added);
    // Once a group of tests is scored.
    virtual void GroupScored(Baseline& results, const RunSession& session);
    // A processor test is about to run on one kind of processor alone
    // ("Integer Math on cpu4-7 (Cortex-A76 2400 MHz)").
    virtual void KindRunStarting(const std::string& what);
};
