/*
 * Runs tests in order, each several times back to back, and turns what the runs add to the record
 * into means and group scores. Tests are first queued with their entries reset; then each run adds
 * to its test's entry, the change is logged through the session, and the sum is averaged before
 * the group is scored. Which runner and score step belong to a group comes from a table of member
 * pointers into the steps. A session plan with rounds sends RunSequenceFor to RunRounds instead.
 */
#include "run/Sequences.h"

#include <iterator>

#include "cpu/CpuRunner.h"
#include "memory/MemoryRunner.h"
#include "results/Scores.h"
#include "results/TestCatalog.h"
#include "run/Rounds.h"

namespace {

// The steps of each group of TEST_GROUPS: its runner and its score.
struct GroupSteps {
    TEST_GROUP number;
    TestRunner SequenceSteps::*runner;
    GroupScoreStep SequenceSteps::*updateScore;
};

constexpr GroupSteps GROUP_STEPS[] = {
    {CPU_TEST_GROUP, &SequenceSteps::runCpuTest, &SequenceSteps::updateCpuTresk},
    {MEMORY_TEST_GROUP, &SequenceSteps::runMemTest, &SequenceSteps::updateMemTresk},
};
static_assert(std::size(GROUP_STEPS) == NUM_TEST_GROUPS, "one row of steps per group");
// The table is indexed by group number, so a misplaced row would run one group's tests with
// another's runner.
static_assert(RowsFollowTestNumbers(GROUP_STEPS, 0), "GROUP_STEPS rows follow TEST_GROUPS");

void QueueTests(int firstTest, int lastTest, Baseline& b, const SequenceSteps& steps) {
    for (int test = firstTest; test <= lastTest; test++) {
        steps.session->TestStatus[test] = TEST_QUEUED;
        steps.resetScore(test, b);
    }
}

void RunGroup(const TestGroupDescriptor& group, Baseline& b, const SequenceSteps& steps) {
    b.*group.score = 0;
    QueueTests(group.firstTest, group.lastTest, b, steps);
    for (int test = group.firstTest; test <= group.lastTest; test++) RunTestIterations(test, b, steps);
    (steps.*GROUP_STEPS[group.number].updateScore)(b);
    if (steps.progress != nullptr) steps.progress->GroupScored(b, *steps.session);
}

void RunCpuTestWith(int test, Baseline& b, const RunContext& context) { RunCpuTest(test, b, context); }
void RunMemTestWith(int test, Baseline& b, const RunContext& context) { RunMemTest(test, b, context); }

}  // namespace

SequenceSteps DefaultSequenceSteps(RunSession* session, RunProgress* progress) {
    void (*average)(int, Baseline&, int) = AverageTestScore;
    return SequenceSteps{RunCpuTestWith, RunMemTestWith, ResetTestScore, average,
                         UpdateCPUTresk, UpdateMemTresk, progress,       session};
}

// Three runs that add 100, 0 and 110 leave a sum of 210 with two delivered, which the averaging
// step turns into 105.
int RunTestIterations(int test, Baseline& b, const SequenceSteps& steps) {
    RunSession& session = *steps.session;
    TestRunner runner = steps.*GROUP_STEPS[GroupOf(test).number].runner;
    int deliveredRuns = 0;
    session.TestStatus[test] = TEST_RUNNING;
    // The loop counts in the session's own field, because CurrentProgress takes TestIteration - 1
    // as the finished runs; the field ends one past the last run.
    for (session.TestIteration = 1; session.TestIteration <= b.mTestIterations; session.TestIteration++) {
        if (steps.progress != nullptr) steps.progress->RunStarting(b, session, test);
        double before = b.mTestResults[test];
        RunContext context = session.BeginRun(test, session.TestIteration);
        runner(test, b, context);
        double added = b.mTestResults[test] - before;
        // Logged before the display is told, so RunFinished finds the run and its marks in the
        // session.
        session.EndRun(test, session.TestIteration, added);
        if (steps.progress != nullptr) steps.progress->RunFinished(b, session, test, added);
        // A run delivered when it changed the entry (NaN counts as a change).
        if (!(b.mTestResults[test] == before)) deliveredRuns++;
    }
    session.TestStatus[test] = TEST_COMPLETE;
    // A failed run adds 0 (or, for latency, nothing): the mean is over the
    // runs that delivered.
    if (deliveredRuns > 0) steps.averageScore(test, b, deliveredRuns);
    return deliveredRuns;
}

void RunAllCPUTests(Baseline& b, const SequenceSteps& steps) { RunGroup(TEST_GROUPS[CPU_TEST_GROUP], b, steps); }

void RunAllMemTests(Baseline& b, const SequenceSteps& steps) { RunGroup(TEST_GROUPS[MEMORY_TEST_GROUP], b, steps); }

void RunAllTests(Baseline& b, const SequenceSteps& steps) {
    for (const TestGroupDescriptor& group : TEST_GROUPS) b.*group.score = 0;
    // All sixteen are queued up front so the memory rows show Queued while
    // the processor tests run.
    QueueTests(0, NUM_TESTS - 1, b, steps);
    // RunGroup resets its tests a second time, which loses nothing because none of that group has
    // run yet.
    RunAllCPUTests(b, steps);
    RunAllMemTests(b, steps);
}

// The tests a sequence runs, in the catalog's order.
std::vector<int> TestsOfSequence(int autoRun) {
    std::vector<int> tests;
    for (const TestGroupDescriptor& group : TEST_GROUPS) {
        if (autoRun != AUTO_RUN_ALL && autoRun != group.sequence) continue;
        for (int test = group.firstTest; test <= group.lastTest; test++) tests.push_back(test);
    }
    return tests;
}

bool RunSequenceFor(int autoRun, Baseline& b, const SequenceSteps& steps) {
    if (steps.session->Plan().UsesRounds()) {
        std::vector<int> tests = TestsOfSequence(autoRun);
        // A mode that matches no group gives no tests and is turned away before any round starts.
        if (tests.empty()) return false;
        RunRounds(tests, b, steps);
        return true;
    }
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
