#pragma once
// The test sequences: run a group of tests in order, each as many times as
// the record asks, keep each test's state, average over the runs that
// delivered, and score the group. The state they keep (each test's state,
// the run in progress, the log of runs) is the run session's that the
// steps name; what they show goes to the steps' progress display.

#include <vector>

#include "results/Baseline.h"
#include "run/RunProgress.h"
#include "run/RunSession.h"
#include "workers/RunContext.h"

// A runner adds one run's result into the record; the run's watcher and
// departures go to `context`.
using TestRunner = void (*)(int testName, Baseline& results, const RunContext& context);
using ScoreStep = void (*)(int testName, Baseline& results);
// Turns a test's sum over `runs` delivered runs into their mean.
using AverageStep = void (*)(int testName, Baseline& results, int runs);
using GroupScoreStep = void (*)(Baseline& results);

// Everything a sequence calls, so a front end can choose how progress is
// shown and tests can stand in for the runners.
struct SequenceSteps {
    TestRunner runCpuTest;
    TestRunner runMemTest;
    ScoreStep resetScore;
    AverageStep averageScore;
    GroupScoreStep updateCpuTresk;
    GroupScoreStep updateMemTresk;
    RunProgress* progress;  // nullptr: nothing is shown
    RunSession* session;    // the state the sequence keeps; set before a sequence runs
};

// The real runners and scores, on `session`, showing progress on `progress`.
// A front end that chooses its session per run passes none here and sets it
// before it runs anything.
SequenceSteps DefaultSequenceSteps(RunSession* session = nullptr, RunProgress* progress = nullptr);

void RunAllTests(Baseline& b, const SequenceSteps& steps);
void RunAllCPUTests(Baseline& b, const SequenceSteps& steps);
void RunAllMemTests(Baseline& b, const SequenceSteps& steps);

// Runs one test mTestIterations times (telling the progress display before
// and after each run) and averages over the runs that delivered a result;
// returns their count. The test's entry must have been reset before.
int RunTestIterations(int test, Baseline& b, const SequenceSteps& steps);

// The sequence an auto-run mode (TEST_AUTORUN) stands for, in rounds when
// the session's plan asks for them (run/Rounds.h); false for NO_AUTO_RUN.
bool RunSequenceFor(int autoRun, Baseline& b, const SequenceSteps& steps);
// The tests of that sequence, in the catalog's order.
std::vector<int> TestsOfSequence(int autoRun);
