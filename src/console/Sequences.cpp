#include "console/Sequences.h"

#include "console/Screen.h"
#include "console/ScreenText.h"
#include "cpu/CpuRunner.h"
#include "memory/MemoryRunner.h"
#include "results/Scores.h"
#include "results/TestCatalog.h"

int TestStatus[NUM_TESTS] = {TEST_NOT_RUN};
int TestIteration = 1;

namespace {

// One row per group: its tests, its runner, its composite score.
struct TestGroup {
    int firstTest;
    int lastTest;
    TestRunner SequenceSteps::*runner;
    GroupScoreStep SequenceSteps::*updateScore;
    double Baseline::*compositeScore;
};

const TestGroup CPU_GROUP = {CPU_TEST_INTEGER, CPU_TEST_SIMD, &SequenceSteps::runCpuTest,
                             &SequenceSteps::updateCpuTresk, &Baseline::mCpuTresk};
const TestGroup MEMORY_GROUP = {MEMORY_TEST_DATABASE, MEMORY_TEST_THREADED, &SequenceSteps::runMemTest,
                                &SequenceSteps::updateMemTresk, &Baseline::mMemTresk};

void QueueTests(int firstTest, int lastTest, Baseline& b, const SequenceSteps& steps) {
    for (int test = firstTest; test <= lastTest; test++) {
        TestStatus[test] = TEST_QUEUED;
        steps.resetScore(test, b);
    }
}

// A failed run adds 0 (or, for latency, nothing), so dividing by every
// iteration would pull the mean down; divide by the runs that delivered.
void AverageDeliveredRuns(int test, Baseline& b, int deliveredRuns, const SequenceSteps& steps) {
    if (deliveredRuns == 0) return;
    int iterations = b.mTestIterations;
    b.mTestIterations = deliveredRuns;  // the averaging step divides by the record's count
    steps.averageScore(test, b);
    b.mTestIterations = iterations;
}

void RunGroup(const TestGroup& group, Baseline& b, const SequenceSteps& steps) {
    b.*group.compositeScore = 0;
    QueueTests(group.firstTest, group.lastTest, b, steps);
    for (int test = group.firstTest; test <= group.lastTest; test++) RunTestIterations(test, b, steps);
    (steps.*group.updateScore)(b);
    steps.showStatus(b);
}

TestRunner RunnerFor(int test, const SequenceSteps& steps) {
    return IsCpuTest(test) ? steps.runCpuTest : steps.runMemTest;
}

}  // namespace

SequenceSteps DefaultSequenceSteps() {
    return SequenceSteps{RunCpuTest,     RunMemTest,     ResetTestScore, AverageTestScore,
                         UpdateCPUTresk, UpdateMemTresk, PrintTestStatus};
}

int RunTestIterations(int test, Baseline& b, const SequenceSteps& steps) {
    TestRunner runner = RunnerFor(test, steps);
    int deliveredRuns = 0;
    TestStatus[test] = TEST_RUNNING;
    for (TestIteration = 1; TestIteration <= b.mTestIterations; TestIteration++) {
        steps.showStatus(b);
        double before = b.mTestResults[test];
        if (steps.runStarting) steps.runStarting(test, TestIteration);
        runner(test, b);
        if (steps.runFinished) steps.runFinished(test, TestIteration, b.mTestResults[test] - before);
        // A run delivered when it changed the entry (NaN counts as a change).
        if (!(b.mTestResults[test] == before)) deliveredRuns++;
    }
    TestStatus[test] = TEST_COMPLETE;
    AverageDeliveredRuns(test, b, deliveredRuns, steps);
    return deliveredRuns;
}

void RunAllCPUTests(Baseline& b, const SequenceSteps& steps) { RunGroup(CPU_GROUP, b, steps); }

void RunAllMemTests(Baseline& b, const SequenceSteps& steps) { RunGroup(MEMORY_GROUP, b, steps); }

void RunAllTests(Baseline& b, const SequenceSteps& steps) {
    b.mCpuTresk = 0;
    b.mMemTresk = 0;
    // All sixteen are queued up front so the memory rows show Queued while
    // the processor tests run.
    QueueTests(CPU_TEST_INTEGER, MEMORY_TEST_THREADED, b, steps);
    RunAllCPUTests(b, steps);
    RunAllMemTests(b, steps);
}

void RunAllTests(Baseline& b) { RunAllTests(b, DefaultSequenceSteps()); }
void RunAllCPUTests(Baseline& b) { RunAllCPUTests(b, DefaultSequenceSteps()); }
void RunAllMemTests(Baseline& b) { RunAllMemTests(b, DefaultSequenceSteps()); }

void UploadResults(Baseline&) {}

bool RunSequenceFor(int autoRun, Baseline& b, const SequenceSteps& steps) {
    switch (autoRun) {
    case AUTO_RUN_CPU:
        RunAllCPUTests(b, steps);
        return true;
    case AUTO_RUN_MEMORY:
        RunAllMemTests(b, steps);
        return true;
    case AUTO_RUN_ALL:
        RunAllTests(b, steps);
        return true;
    default:
        return false;
    }
}

void ResetSequenceState() {
    for (int& status : TestStatus) status = TEST_NOT_RUN;
    for (TestEvidenceMarks& marks : TestMarks) marks = TestEvidenceMarks();
    TestIteration = 1;
}
