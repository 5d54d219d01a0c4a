#pragma once
// Where a sequence stands and how long it is likely to take still. The
// time left counts what each test costs besides its timed spans: the
// runner's wait before its workers start and the set-up of its data (the
// memory tests' large buffers above all), scaled by the pace of the runs
// so far.

#include "run/RunSession.h"

struct SequenceProgress {
    int position;            // of the running test in the sequence, from 1
    int tests;               // in the sequence
    int runsDone;            // runs finished before the current one
    int runsTotal;           // tests × iterations
    double nominalDone = 0;  // seconds the finished runs should have taken
    double nominalLeft = 0;  // seconds the runs to come (the current one too) should take
};

// Seconds one run of `test` should take with `testDuration`: its timed
// spans, each after the runner's wait, and the set-up of its data.
double NominalRunSeconds(int test, int testDuration);

// From the session's TestStatus and TestIteration: every test not in state
// "not run" belongs to the sequence.
SequenceProgress CurrentProgress(const RunSession& session, int runningTest, int iterations, int testDuration);

// Seconds the runs still to come should take: their nominal time, at the
// pace the runs so far kept against theirs.
double EstimatedSecondsLeft(const SequenceProgress& progress, double secondsSoFar);
