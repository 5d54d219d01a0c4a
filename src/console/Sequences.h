#pragma once
// The test sequences: run a group of tests in order, each as many times as
// the record asks, keep the status column current, and score the group. The
// state they keep (each test's state, the run in progress, the log of runs)
// is the run session's that the steps name.

#include <functional>

#include "console/RunSession.h"
#include "results/Baseline.h"
#include "workers/RunContext.h"

// A runner adds one run's result into the record; the run's watcher and
// departures go to `context`.
using TestRunner = void (*)(int testName, Baseline& results, const RunContext& context);
using ScoreStep = void (*)(int testName, Baseline& results);
using GroupScoreStep = void (*)(Baseline& results);
using StatusDisplay = std::function<void(Baseline& results)>;

// Everything a sequence calls, so a console mode can choose how progress is
// shown and tests can stand in for the runners.
struct SequenceSteps {
    TestRunner runCpuTest;
    TestRunner runMemTest;
    ScoreStep resetScore;
    ScoreStep averageScore;
    GroupScoreStep updateCpuTresk;
    GroupScoreStep updateMemTresk;
    StatusDisplay showStatus;
    RunSession* session;  // the state the sequence keeps; never null
};

// The real runners and scores, with PrintTestStatus as the display, on the
// program's default session (DefaultRunSession).
SequenceSteps DefaultSequenceSteps();
// The session of the front end's named operations below and of
// PrintTestStatus(Baseline&).
RunSession& DefaultRunSession();

// The sequences with the real runners and the screen's status column. The
// console passes its own steps (the forms below); these stay as the front
// end's named operations and nothing in the program calls them.
void RunAllTests(Baseline& b);
void RunAllCPUTests(Baseline& b);
void RunAllMemTests(Baseline& b);
// The front end's named submission operation, empty: the console submits
// through Baseline::UploadBaseline (see the modes' SubmitResults).
void UploadResults(Baseline& b);

void RunAllTests(Baseline& b, const SequenceSteps& steps);
void RunAllCPUTests(Baseline& b, const SequenceSteps& steps);
void RunAllMemTests(Baseline& b, const SequenceSteps& steps);

// Runs one test mTestIterations times (showing the status before each run)
// and averages over the runs that delivered a result; returns their count.
// The test's entry must have been reset before.
int RunTestIterations(int test, Baseline& b, const SequenceSteps& steps);

// The sequence an auto-run mode (TEST_AUTORUN) stands for; false for NO_AUTO_RUN.
bool RunSequenceFor(int autoRun, Baseline& b, const SequenceSteps& steps);
