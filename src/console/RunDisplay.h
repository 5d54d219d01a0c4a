#pragma once
// How a console mode shows a run of tests from start to end: the status
// screen (ConsoleScreen) or, without a terminal, the progress lines on
// standard error (ProgressLines). Besides what a sequence tells every
// display (RunProgress), the modes tell it the steps around the sequence;
// each call shows nothing unless the display has a place for it.

#include <string>

#include "run/RunProgress.h"

class RunDisplay : public RunProgress {
public:
    // Drawn whole once the display is up, and again after a submission.
    virtual void Redraw();
    // Before the idle check, when it waits for quiet (--wait-idle).
    virtual void WaitingForQuiet();
    // What the idle check found: "" for a quiet machine.
    virtual void MachineBusy(const std::string& message);
    // The processor kinds the sequence's start found.
    virtual void KindsFound(const std::string& line);
    // The runs by kind are over.
    virtual void KindRunsDone();
    // Where the results were saved (or why not), and what the evidence says
    // of the sequence.
    virtual void Saved(const std::string& message, const std::string& evidenceLine);
    virtual void Submitting();
    virtual void Submitted(const std::string& message);
};
