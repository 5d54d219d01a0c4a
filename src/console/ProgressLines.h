#pragma once
// The display of a run without a screen: a progress line on standard error
// before each run of a test,
//   "[ 4/16] Sorting (1/1) ... about 62 s left"
// where the sequence stands and how long it is likely to take still
// (run/SequenceProgress.h); a busy machine and the runs by kind are said on
// lines of their own.

#include <chrono>
#include <ostream>
#include <string>

#include "console/RunDisplay.h"
#include "run/SequenceProgress.h"

// "about 62 s left", or in minutes from 100 s on ("about 4 min left").
std::string TimeLeftText(double seconds);

// "at most 4 min left": what the stopping rule's budget leaves.
std::string BudgetLeftText(double seconds);

std::string ProgressLine(const SequenceProgress& progress, int test, int iteration, int iterations, double secondsLeft);
// The same with the run's position ("1/1", "round 2/5") and the time left as texts.
std::string ProgressLine(const SequenceProgress& progress, int test, const std::string& runText,
                         const std::string& timeLeft);

class ProgressLines : public RunDisplay {
public:
    explicit ProgressLines(std::ostream& err) : mErr(err) {}

    void RunStarting(Baseline& results, const RunSession& session, int test) override;
    void MachineBusy(const std::string& message) override;
    void KindRunStarting(const std::string& what) override;

private:
    using Clock = std::chrono::steady_clock;
    std::ostream& mErr;
    Clock::time_point mSequenceStart = Clock::now();  // when the sequence's first run started
};
