/*
 * Checks how the sequences drive the tests: which runs happen in what order, when the status is
 * redrawn, how runs are averaged and when a score is stored. The real steps are replaced by those
 * of the fake namespace, whose recorder logs each call as text and can be given a script of what
 * each run adds. A test calls a sequence with a Baseline and then compares the log, the session's
 * status and the record's figures. Recorder and session are shared by all these tests, so each
 * must begin with fake::Reset.
 */
#include "run/Sequences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "run/TestRunLog.h"
#include "results/Scores.h"
#include "support/FakeSteps.h"
#include "workers/RunContext.h"

namespace {

using SequenceFunction = void (*)(Baseline&, const SequenceSteps&);

// Picks the runs out of the log, which also holds status and averaging calls. An entry "run 12"
// yields 12, the text from the fifth character on.
std::vector<int> RunOrder() {
    std::vector<int> order;
    for (const std::string& call : fake::recorder().calls) {
        if (call.compare(0, 4, "run ") == 0) order.push_back(std::stoi(call.substr(4)));
    }
    return order;
}

// Both ends are included, and all runs of one test come before the next: Repeat(9, 10, 2) gives 9,
// 9, 10, 10.
std::vector<int> Repeat(int first, int last, int times) {
    std::vector<int> order;
    for (int test = first; test <= last; test++) order.insert(order.end(), times, test);
    return order;
}

std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One sequence with its iteration count and everything expected of it afterwards.
struct SequenceCase {
    const char* name;
    SequenceFunction sequence;
    int iterations;
    std::vector<int> runOrder;
    int statusDisplays;  // one before every run and one at the end of each group
    bool cpuScored;
    bool memoryScored;
};

// GoogleTest finds this through the namespace of the type and prints the name in failures instead
// of the raw bytes of the struct.
void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.name; }

class SequenceOrder : public ::testing::TestWithParam<SequenceCase> {
protected:
    void SetUp() override { fake::Reset(); }
};

TEST_P(SequenceOrder, RunsEachTestInOrderAndRedrawsBeforeEveryRun) {
    const SequenceCase& c = GetParam();
    Baseline b;
    b.mTestIterations = c.iterations;
    c.sequence(b, fake::Steps());

    EXPECT_EQ(RunOrder(), c.runOrder);
    EXPECT_EQ(fake::recorder().statusCount, c.statusDisplays);
    // The last redraw has to follow the last run, or the screen would go on showing that test as
    // running.
    EXPECT_EQ(fake::recorder().calls.back(), "status");
    // A group that was not run keeps the 0 of the fresh record.
    EXPECT_EQ(b.mCpuTresk, c.cpuScored ? 1650 : 0);
    EXPECT_EQ(b.mMemTresk, c.memoryScored ? 1000 : 0);
    // The counter stops one past the last run, so it is 4 after three iterations.
    EXPECT_EQ(fake::Session().TestIteration, c.iterations + 1);
    for (int test : c.runOrder) {
        EXPECT_EQ(fake::Session().TestStatus[test], TEST_COMPLETE) << "test " << test;
        // Unscripted runs add 100 each, so three of them sum to 300 and the average is 100 again,
        // whatever the iteration count.
        EXPECT_EQ(b.mTestResults[test], 100) << "test " << test;
    }
}

// There are 9 CPU tests, 0 to 8, and 7 memory tests, 9 to 15. The displays follow from that: 9 * 3
// + 1 = 28 for three CPU iterations, 7 * 2 + 1 = 15 for two of memory, and 16 + 2 = 18 for both
// groups once.
INSTANTIATE_TEST_SUITE_P(
    Sequences, SequenceOrder,
    ::testing::Values(SequenceCase{"CpuOnce", RunAllCPUTests, 1, Repeat(0, 8, 1), 10, true, false},
                      SequenceCase{"CpuThrice", RunAllCPUTests, 3, Repeat(0, 8, 3), 28, true, false},
                      SequenceCase{"MemoryTwice", RunAllMemTests, 2, Repeat(9, 15, 2), 15, false, true},
                      SequenceCase{"AllOnce", RunAllTests, 1, Concat(Repeat(0, 8, 1), Repeat(9, 15, 1)), 18, true,
                                   true}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

TEST(Sequences, ShowsRunningWithTheIterationAndQueuesTheRestOfTheGroup) {
    fake::Reset();
    Baseline b;
    b.mTestIterations = 3;
    RunAllTests(b, fake::Steps());

    const std::vector<std::string>& running = fake::recorder().runningTexts;
    // Stops the test here if there are too few texts, since the next lines index them directly.
    ASSERT_GE(running.size(), 3u);
    EXPECT_EQ(running[0], "Running (1/3)");
    EXPECT_EQ(running[1], "Running (2/3)");
    EXPECT_EQ(running[2], "Running (3/3)");
    // First display: test 0 runs, every other test of both groups waits.
    const auto& first = fake::recorder().states.front();
    EXPECT_EQ(first[0], TEST_RUNNING);
    for (int test = 1; test < NUM_TESTS; test++) EXPECT_EQ(first[test], TEST_QUEUED) << "test " << test;
    // Display before test 1: test 0 is complete, shown with its averaged result.
    const auto& fourth = fake::recorder().states[3];
    // Displays 0 to 2 precede the three runs of test 0, so display 3 is the first one for test 1.
    EXPECT_EQ(fourth[0], TEST_COMPLETE);
    EXPECT_EQ(fourth[1], TEST_RUNNING);
}

TEST(Sequences, LeavesTheOtherGroupAsItWas) {
    fake::Reset();
    Baseline b;
    RunAllCPUTests(b, fake::Steps());
    // Should the memory sequence run this CPU test by mistake, the 999 would show in a result that
    // must stay 100.
    fake::recorder().script[CPU_TEST_INTEGER] = {fake::Adds(999)};
    RunAllMemTests(b, fake::Steps());

    EXPECT_EQ(b.mCpuTresk, 1650);
    for (int test = 0; test < NUM_CPU_TESTS; test++) {
        EXPECT_EQ(b.mTestResults[test], 100);
        EXPECT_EQ(fake::Session().TestStatus[test], TEST_COMPLETE);
    }
}

// With the real composite steps: a sequence in which one test delivers
// nothing in every run leaves its group's score at 0, not at the score an
// earlier sequence left.
TEST(Sequences, ATestThatDeliversNothingLeavesTheScoreAtZero) {
    struct Case {
        const char* name;
        SequenceFunction sequence;
        int failingTest;
        // A pointer to the member, so one loop can check either score; `b.*c.score` reads as
        // b.*(c.score).
        double Baseline::*score;
    };
    for (const Case& c : {Case{"cpu", RunAllCPUTests, CPU_TEST_SORTING, &Baseline::mCpuTresk},
                          Case{"memory", RunAllMemTests, MEMORY_TEST_LATENCY, &Baseline::mMemTresk},
                          Case{"all, cpu", RunAllTests, CPU_TEST_PHYSICS, &Baseline::mCpuTresk},
                          Case{"all, memory", RunAllTests, MEMORY_TEST_WRITE, &Baseline::mMemTresk}}) {
        fake::Reset();
        SequenceSteps steps = fake::Steps();
        // The real functions leave a stored score alone when a result is missing. The zero
        // expected below therefore depends on the sequence clearing the score before it runs.
        steps.updateCpuTresk = UpdateCPUTresk;
        steps.updateMemTresk = UpdateMemTresk;
        Baseline b;
        b.mTestIterations = 2;
        c.sequence(b, steps);
        EXPECT_GT(b.*c.score, 0) << c.name << ": every test delivered";

        // Runs are counted since the reset: the third and fourth are the second sequence's.
        fake::recorder().script[c.failingTest] = {fake::Adds(100), fake::Adds(100), fake::AddsNothing(),
                                                  fake::AddsNothing()};
        // Runs again on the same record, which still holds the results and the score of the first
        // pass.
        c.sequence(b, steps);
        EXPECT_EQ(b.mTestResults[c.failingTest], 0) << c.name;
        EXPECT_EQ(b.*c.score, 0) << c.name;
    }
}

// The scripted runs of one test, the mean they should give and the averaging call expected in the
// log.
struct AveragingCase {
    const char* name;
    std::vector<fake::Run> runs;  // the three runs of test 0
    double result;
    const char* averageCall;  // the averaging step as logged, or "" when it is not called
};

void PrintTo(const AveragingCase& c, std::ostream* out) { *out << c.name; }

class Averaging : public ::testing::TestWithParam<AveragingCase> {};

// The mean is taken over the runs that delivered a result: a failed run
// (which adds 0, or nothing for latency) does not pull it down.
TEST_P(Averaging, DividesByTheRunsThatDelivered) {
    const AveragingCase& c = GetParam();
    fake::Reset();
    // Only test 0 is scripted; the other CPU tests add their usual 100.
    fake::recorder().script[CPU_TEST_INTEGER] = c.runs;
    Baseline b;
    b.mTestIterations = 3;
    RunAllCPUTests(b, fake::Steps());

    EXPECT_DOUBLE_EQ(b.mTestResults[CPU_TEST_INTEGER], c.result);
    EXPECT_EQ(fake::Session().TestStatus[CPU_TEST_INTEGER], TEST_COMPLETE);
    EXPECT_EQ(b.mTestIterations, 3);  // the record's setting is left as it was
    const std::vector<std::string>& calls = fake::recorder().calls;
    auto averageCall = std::find_if(calls.begin(), calls.end(),
                                    [](const std::string& call) { return call.rfind("average 0 ", 0) == 0; });
    // With no delivered run there is nothing to divide by, so the averaging step must be skipped
    // and not called with 0.
    if (*c.averageCall == '\0') {
        EXPECT_EQ(averageCall, calls.end());
    } else {
        ASSERT_NE(averageCall, calls.end());
        EXPECT_EQ(*averageCall, c.averageCall);
    }
}

// The number after the slash is the count of delivered runs. In OneAddsZero, 90 + 0 + 110 is
// divided by 2 and gives 100, where dividing by all three runs would give 66.7.
INSTANTIATE_TEST_SUITE_P(
    Runs, Averaging,
    ::testing::Values(
        AveragingCase{"AllDeliver", {fake::Adds(90), fake::Adds(100), fake::Adds(110)}, 100, "average 0 /3"},
        AveragingCase{"OneAddsZero", {fake::Adds(90), fake::AddsZero(), fake::Adds(110)}, 100, "average 0 /2"},
        AveragingCase{"OneAddsNothing", {fake::AddsNothing(), fake::Adds(90), fake::Adds(110)}, 100, "average 0 /2"},
        AveragingCase{"OnlyOneDelivers", {fake::AddsZero(), fake::AddsNothing(), fake::Adds(42)}, 42, "average 0 /1"},
        AveragingCase{"NoneDeliver", {fake::AddsZero(), fake::AddsZero(), fake::AddsNothing()}, 0, ""}),
    [](const ::testing::TestParamInfo<AveragingCase>& info) { return std::string(info.param.name); });

TEST(Sequences, SubResultsAreAveragedOverTheSameRuns) {
    fake::Reset();
    fake::recorder().script[CPU_TEST_ENCRYPTION] = {fake::Adds(300), fake::AddsZero(), fake::Adds(100)};
    Baseline b;
    b.mTestIterations = 3;
    // Calls the step for a single test directly, to see its return value: the number of runs that
    // delivered.
    int delivered = RunTestIterations(CPU_TEST_ENCRYPTION, b, fake::Steps());

    EXPECT_EQ(delivered, 2);
    EXPECT_DOUBLE_EQ(b.mTestResults[CPU_TEST_ENCRYPTION], 200);
    // The sub-results must use the same divisor as the main figure: (300 + 0 + 100) / 2 is 200,
    // while the three iterations would give 133.3.
    for (double sub : b.mCpuSubResultsEncryption) EXPECT_DOUBLE_EQ(sub, 200);
}

TEST(Sequences, AutoRunModesChooseTheirSequence) {
    struct ModeCase {
        int autoRun;
        size_t runs;
    };
    // The run counts are those of the groups: 9 for CPU, 7 for memory and 16 for both. NO_AUTO_RUN
    // starts nothing, and the function reports this by returning false.
    for (ModeCase c : {ModeCase{AUTO_RUN_CPU, 9}, ModeCase{AUTO_RUN_MEMORY, 7}, ModeCase{AUTO_RUN_ALL, 16},
                       ModeCase{NO_AUTO_RUN, 0}}) {
        fake::Reset();
        Baseline b;
        EXPECT_EQ(RunSequenceFor(c.autoRun, b, fake::Steps()), c.autoRun != NO_AUTO_RUN);
        EXPECT_EQ(RunOrder().size(), c.runs) << "mode " << c.autoRun;
    }
}

}  // namespace

namespace {

// A runner that notes a departure while it runs, as a fit check does, into
// the run it is given.
void RunTestNotingADeparture(int test, Baseline& b, const RunContext& context) {
    // The note goes through the context handed to this run, which is how the log can tell whose
    // departure it is.
    NoteDeparture(context.departures, Departure::FewerWorkers, "test " + std::to_string(test));
    fake::RunTest(test, b, context);
}

TEST(Sequences, TheRunLogKeepsWhatEachRunAddedAndTheDeparturesNotedDuringIt) {
    fake::Reset();
    Baseline b;
    b.mTestIterations = 2;
    // The second run adds nothing, yet it must still appear in the log, with 0 as its figure.
    fake::recorder().script[CPU_TEST_FLOAT] = {fake::Adds(7), fake::AddsNothing()};
    SequenceSteps steps = fake::Steps();
    steps.runCpuTest = RunTestNotingADeparture;
    RunAllCPUTests(b, steps);
    const TestRunLog& log = fake::Session().Log();

    std::vector<TestRunRecord> runs = log.RunsOf(CPU_TEST_FLOAT);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].iteration, 1);
    EXPECT_EQ(runs[0].added, 7);
    EXPECT_EQ(runs[1].added, 0);
    // Exactly one: the departure noted during the first run must not be carried over into the
    // second.
    ASSERT_EQ(runs[1].departures.size(), 1u);
    EXPECT_EQ(runs[1].departures[0].detail, "test 1");
    // Every run is logged, not only those of the scripted test: 9 CPU tests with 2 iterations make
    // 18 entries.
    EXPECT_EQ(log.Runs().size(), 2u * NUM_CPU_TESTS);
    EXPECT_EQ(log.RunsOf(CPU_TEST_INTEGER)[0].departures.size(), 1u);
}

}  // namespace
