/*
 * Takes tests by number through one results record: each test is queued and reset, run
 * b.mTestIterations times and averaged, and then its group is scored. The sequence entry points
 * all lead to RunGroup, which drives RunTestIterations for each test of the group. Runners, score
 * steps and the display come in through SequenceSteps, while test states and the current iteration
 * live in the session that steps.session points to. An entry has to be reset before its runs,
 * because they accumulate in it.
 */
#include "console/Sequences.h"

#include <iterator>

#include "console/Screen.h"
#include "cpu/CpuRunner.h"
#include "memory/MemoryRunner.h"
#include "results/Scores.h"
#include "results/TestCatalog.h"

namespace {

// The steps of each group of TEST_GROUPS: its runner and its score.
struct GroupSteps {
    TEST_GROUP number;
    TestRunner SequenceSteps::*runner;
    GroupScoreStep SequenceSteps::*updateScore;
};

// RunGroup and RunTestIterations index this table directly by group number, so rows out of order
// would pair one group's tests with the other's runner and score.
constexpr GroupSteps GROUP_STEPS[] = {
    {CPU_TEST_GROUP, &SequenceSteps::runCpuTest, &SequenceSteps::updateCpuTresk},
    {MEMORY_TEST_GROUP, &SequenceSteps::runMemTest, &SequenceSteps::updateMemTresk},
};
static_assert(std::size(GROUP_STEPS) == NUM_TEST_GROUPS, "one row of steps per group");
static_assert(RowsFollowTestNumbers(GROUP_STEPS, 0), "GROUP_STEPS rows follow TEST_GROUPS");

void QueueTests(int firstTest, int lastTest, Baseline& b, const SequenceSteps& steps) {
    for (int test = firstTest; test <= lastTest; test++) {
        steps.session->TestStatus[test] = TEST_QUEUED;
        steps.resetScore(test, b);
    }
}

// A failed run adds 0 (or, for latency, nothing), so dividing by every
// iteration would pull the mean down; divide by the runs that delivered.
void AverageDeliveredRuns(int test, Baseline& b, int deliveredRuns, const SequenceSteps& steps) {
    // With no delivered run the entry stays as it is and the averaging step never sees a count of
    // zero. With 3 iterations of which two delivered 100 and 110, the sum 210 is divided by 2,
    // giving 105 instead of 70.
    if (deliveredRuns == 0) return;
    int iterations = b.mTestIterations;
    b.mTestIterations = deliveredRuns;  // the averaging step divides by the record's count
    steps.averageScore(test, b);
    // Later tests loop up to this same field, so a reduced count left here would shorten them.
    b.mTestIterations = iterations;
}

void RunGroup(const TestGroupDescriptor& group, Baseline& b, const SequenceSteps& steps) {
    b.*group.score = 0;
    QueueTests(group.firstTest, group.lastTest, b, steps);
    for (int test = group.firstTest; test <= group.lastTest; test++) RunTestIterations(test, b, steps);
    (steps.*GROUP_STEPS[group.number].updateScore)(b);
    // RunTestIterations shows the status only before a run, so this call is what shows the last
    // test complete and the new group score.
    steps.showStatus(b);
}

void RunCpuTestReporting(int test, Baseline& b, const RunContext& context) { RunCpuTest(test, b, context); }
void RunMemTestReporting(int test, Baseline& b, const RunContext& context) { RunMemTest(test, b, context); }

}  // namespace

RunSession& DefaultRunSession() {
    static RunSession session;
    return session;
}

SequenceSteps DefaultSequenceSteps() {
    return SequenceSteps{RunCpuTestReporting,
                         RunMemTestReporting,
                         ResetTestScore,
                         AverageTestScore,
                         UpdateCPUTresk,
                         UpdateMemTresk,
                         [](Baseline& b) { PrintTestStatus(b); },
                         &DefaultRunSession()};
}

int RunTestIterations(int test, Baseline& b, const SequenceSteps& steps) {
    RunSession& session = *steps.session;
    TestRunner runner = steps.*GROUP_STEPS[GroupOf(test).number].runner;
    int deliveredRuns = 0;
    session.TestStatus[test] = TEST_RUNNING;
    // The counter is the session's own field, and after the loop it stands one past
    // mTestIterations. A count of zero makes no run, yet the test still ends as complete.
    for (session.TestIteration = 1; session.TestIteration <= b.mTestIterations; session.TestIteration++) {
        steps.showStatus(b);
        // Runners add to the entry, so one run's figure is the difference: 200 before and 310
        // after gives EndRun 110.
        double before = b.mTestResults[test];
        RunContext context = session.BeginRun(test, session.TestIteration);
        runner(test, b, context);
        session.EndRun(test, session.TestIteration, b.mTestResults[test] - before);
        // A run delivered when it changed the entry (NaN counts as a change).
        if (!(b.mTestResults[test] == before)) deliveredRuns++;
    }
    session.TestStatus[test] = TEST_COMPLETE;
    AverageDeliveredRuns(test, b, deliveredRuns, steps);
    return deliveredRuns;
}

void RunAllCPUTests(Baseline& b, const SequenceSteps& steps) { RunGroup(TEST_GROUPS[CPU_TEST_GROUP], b, steps); }

void RunAllMemTests(Baseline& b, const SequenceSteps& steps) { RunGroup(TEST_GROUPS[MEMORY_TEST_GROUP], b, steps); }

void RunAllTests(Baseline& b, const SequenceSteps& steps) {
    // RunGroup clears a group's score only when that group starts, so without this an earlier
    // memory score would stand in the record throughout the processor tests.
    for (const TestGroupDescriptor& group : TEST_GROUPS) b.*group.score = 0;
    // All sixteen are queued up front so the memory rows show Queued while
    // the processor tests run.
    QueueTests(0, NUM_TESTS - 1, b, steps);
    RunAllCPUTests(b, steps);
    RunAllMemTests(b, steps);
}

void RunAllTests(Baseline& b) { RunAllTests(b, DefaultSequenceSteps()); }
void RunAllCPUTests(Baseline& b) { RunAllCPUTests(b, DefaultSequenceSteps()); }
void RunAllMemTests(Baseline& b) { RunAllMemTests(b, DefaultSequenceSteps()); }

void UploadResults(Baseline&) {}

bool RunSequenceFor(int autoRun, Baseline& b, const SequenceSteps& steps) {
    if (autoRun == AUTO_RUN_ALL) {
        RunAllTests(b, steps);
        return true;
    }
    for (const TestGroupDescriptor& group : TEST_GROUPS) {
        if (autoRun != group.sequence) continue;
        RunGroup(group, b, steps);
        return true;
    }
    return false;
}
