#pragma once
// The test sequences: run a group of tests in order, each as many times as
// the record asks, keep the status column current, and score the group.

#include <functional>

#include "results/Baseline.h"

// State of each test (TEST_STATUS values) and the run in progress of the
// running test, counted from 1; read by the status column.
extern int TestStatus[NUM_TESTS];
extern int TestIteration;

using TestRunner = void (*)(int testName, Baseline& results);
using ScoreStep = void (*)(int testName, Baseline& results);
using GroupScoreStep = void (*)(Baseline& results);
using StatusDisplay = std::function<void(Baseline& results)>;
// Around each run of a test (iteration counted from 1); `added` is what the
// run added to the test's entry.
using RunStarting = std::function<void(int test, int iteration)>;
using RunFinished = std::function<void(int test, int iteration, double added)>;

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
    RunStarting runStarting;  // optional
    RunFinished runFinished;  // optional
};

// The real runners and scores, with PrintTestStatus as the display.
SequenceSteps DefaultSequenceSteps();

// The sequences with the real runners and the screen's status column. The
// console passes its own steps (the forms below); these stay as the front
// end's named operations and nothing in the program calls them.
void RunAllTests(Baseline& b);
void RunAllCPUTests(Baseline& b);
void RunAllMemTests(Baseline& b);
// The front end's named submission operation, empty: the console submits
// through Baseline::UploadBaseline (see ConsoleRun's SubmitResults).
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

// Every test back to not run, as at start-up.
void ResetSequenceState();
