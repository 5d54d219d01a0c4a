#pragma once
// The progress lines of a run without a screen, one on standard error
// before each run of a test:
//   "[ 5/16] Sorting (1/1) ... about 62 s left"
// where the sequence stands and how long it is likely to take still.

#include <string>

#include "console/Sequences.h"

struct SequenceProgress {
    int position;   // of the running test in the sequence, from 1
    int tests;      // in the sequence
    int runsDone;   // runs finished before the current one
    int runsTotal;  // tests × iterations
};

// From the session's TestStatus and TestIteration: every test not in state
// "not run" belongs to the sequence.
SequenceProgress CurrentProgress(const RunSession& session, int runningTest, int iterations);

// Seconds the runs still to come (the current one included) should take:
// at the pace of the runs so far, or before any has finished, at the test
// duration plus the second a runner waits before it starts its workers.
double EstimatedSecondsLeft(const SequenceProgress& progress, double secondsSoFar, int testDuration);

// "about 62 s left", or in minutes from 100 s on ("about 4 min left").
std::string TimeLeftText(double seconds);

std::string ProgressLine(const SequenceProgress& progress, int test, int iteration, int iterations, double secondsLeft);

// The status display of a run without a screen: a progress line per run
// of the session's sequence.
StatusDisplay ProgressLines(std::ostream& err, const RunSession& session);
