#include "run/Rounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "run/Sequences.h"
#include "support/FakeSteps.h"

namespace {

std::vector<int> AllTests() {
    std::vector<int> tests;
    for (int test = 0; test < NUM_TESTS; test++) tests.push_back(test);
    return tests;
}

TEST(Rounds, AnOrderIsAShuffleThatTheSeedAndTheRoundRepeat) {
    std::vector<int> tests = AllTests();
    std::vector<int> first = RoundOrder(tests, 42, 1);
    EXPECT_EQ(RoundOrder(tests, 42, 1), first) << "the same seed and round give the same order";
    std::vector<int> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, tests) << "every test once";
    EXPECT_NE(RoundOrder(tests, 42, 2), first) << "another round, another order";
    EXPECT_NE(RoundOrder(tests, 43, 1), first) << "another seed, another order";
    EXPECT_NE(first, tests);
}

// Stand-in runs whose figures a table gives per test, and a clock that
// each run moves on by ten seconds.
struct ScriptedRounds {
    std::map<int, std::vector<double>> figures;  // per test, in the order of its runs; default 100
    std::vector<int> order;                      // the tests in the order they ran
    double now = 0;
};
ScriptedRounds* scripted = nullptr;

void ScriptedRun(int test, Baseline& b, const RunContext&) {
    size_t run = static_cast<size_t>(std::count(scripted->order.begin(), scripted->order.end(), test));
    scripted->order.push_back(test);
    scripted->now += 10;
    const std::vector<double>& figures = scripted->figures[test];
    b.mTestResults[test] += run < figures.size() ? figures[run] : 100;
}

SequenceSteps ScriptedSteps(RunSession& session, const RoundPlan& plan) {
    session.SetPlan(plan);
    SequenceSteps steps = DefaultSequenceSteps(&session);
    steps.runCpuTest = ScriptedRun;
    steps.runMemTest = ScriptedRun;
    return steps;
}

TEST(Rounds, EachRoundRunsEveryTestOnceInItsOrderAndTheFigureIsTheMean) {
    ScriptedRounds runs;
    scripted = &runs;
    runs.figures[CPU_TEST_FLOAT] = {90, 100, 140};
    runs.figures[MEMORY_TEST_LATENCY] = {0, 30, 60};  // the first run delivered nothing
    RunSession session;
    RoundPlan plan;
    plan.rounds = 3;
    plan.seed = 7;
    Baseline b;
    RunSequenceFor(AUTO_RUN_ALL, b, ScriptedSteps(session, plan));

    ASSERT_EQ(runs.order.size(), 3u * NUM_TESTS);
    for (int round = 1; round <= 3; round++) {
        std::vector<int> ran(runs.order.begin() + (round - 1) * NUM_TESTS, runs.order.begin() + round * NUM_TESTS);
        EXPECT_EQ(ran, RoundOrder(AllTests(), 7, round)) << "round " << round;
    }
    EXPECT_DOUBLE_EQ(b.mTestResults[CPU_TEST_FLOAT], 110);
    EXPECT_DOUBLE_EQ(b.mTestResults[MEMORY_TEST_LATENCY], 45) << "the mean of the runs that delivered";
    EXPECT_GT(b.mCpuTresk, 0);
    EXPECT_GT(b.mMemTresk, 0);
    for (int test = 0; test < NUM_TESTS; test++) EXPECT_EQ(session.TestStatus[test], TEST_COMPLETE) << test;
    // Three runs: an interval on the float test's figure, none where two delivered.
    ASSERT_TRUE(session.IntervalPercent(CPU_TEST_FLOAT));
    EXPECT_FALSE(session.IntervalPercent(MEMORY_TEST_LATENCY));
    scripted = nullptr;
}

// The stopping rule: steady tests leave after the sixth round, a test whose
// runs keep spreading stays until the budget, and no run starts after it.
TEST(Rounds, TheStoppingRuleLetsPinnedDownTestsGoAndStopsAtTheBudget) {
    ScriptedRounds runs;
    scripted = &runs;
    // Sorting alternates 100 and 120: its median's interval never comes
    // within 2% of it.
    for (int i = 0; i < 100; i++) runs.figures[CPU_TEST_SORTING].push_back(i % 2 ? 120 : 100);
    // Primes settle: wide at first, then steady, so it leaves later.
    runs.figures[CPU_TEST_PRIME] = {50, 150, 100, 100, 100, 100, 100, 100, 100, 100, 100};
    RunSession session;
    RoundPlan plan;
    plan.seed = 3;
    plan.stablePercent = 2;
    plan.budgetSeconds = 1000;  // a hundred runs of the stand-in clock
    plan.secondsSinceStart = [&runs] { return runs.now; };
    Baseline b;
    RunSequenceFor(AUTO_RUN_CPU, b, ScriptedSteps(session, plan));

    std::map<int, int> count;
    for (int test : runs.order) count[test]++;
    EXPECT_EQ(count[CPU_TEST_INTEGER], FEWEST_RUNS_TO_JUDGE) << "steady from the first run";
    EXPECT_GT(count[CPU_TEST_PRIME], FEWEST_RUNS_TO_JUDGE);
    EXPECT_LT(count[CPU_TEST_PRIME], count[CPU_TEST_SORTING]);
    // The budget: the run under way when it ran out was the last.
    EXPECT_EQ(runs.order.size(), 100u);
    ASSERT_TRUE(session.StabilityOf(CPU_TEST_INTEGER));
    EXPECT_TRUE(session.StabilityOf(CPU_TEST_INTEGER)->reached);
    ASSERT_TRUE(session.StabilityOf(CPU_TEST_SORTING));
    EXPECT_FALSE(session.StabilityOf(CPU_TEST_SORTING)->reached);
    ASSERT_TRUE(session.StabilityOf(CPU_TEST_SORTING)->reachPercent);
    // Its interval runs from 100 to 120: 9% or 20% from the median, by the parity of its runs.
    EXPECT_GE(*session.StabilityOf(CPU_TEST_SORTING)->reachPercent, 100.0 * 10 / 110);
    EXPECT_EQ(session.TestStatus[CPU_TEST_SORTING], TEST_COMPLETE);
    EXPECT_DOUBLE_EQ(b.mTestResults[CPU_TEST_INTEGER], 100);
    scripted = nullptr;
}

}  // namespace
