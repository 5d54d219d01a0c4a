/*
 * Runs a list of tests in shuffled rounds and turns the accumulated results into averages and
 * group scores. RunRounds resets the entries, then has RunOnce add one run per test and round to
 * the record while the session logs each figure. Under the stopping rule, StillUnstable judges the
 * logged figures after each full round and keeps just the unsettled tests for the next.
 * FinishTests must come before ScoreGroups, because the scores are formed from averaged entries,
 * not sums.
 */
#include "run/Rounds.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "results/TestCatalog.h"
#include "run/SequenceProgress.h"
#include "run/Sequences.h"
#include "statistics/Descriptive.h"

namespace {

// The seed and the round mixed into one state, so that neighbouring rounds
// and seeds give unrelated orders.
uint64_t MixedSeed(uint64_t seed, int round) {
    // This is the SplitMix64 mixing step; the unsigned arithmetic wraps on purpose. Changing a
    // constant or a shift changes the orders that an already recorded seed stands for.
    uint64_t mixed = seed + 0x9e3779b97f4a7c15ULL * static_cast<uint64_t>(round);
    mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9ULL;
    mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111ebULL;
    return mixed ^ (mixed >> 31);
}

double SteadySecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The figures of the runs of `test` that delivered.
std::vector<double> DeliveredFigures(const RunSession& session, int test) {
    std::vector<double> figures;
    for (const TestRunRecord& run : session.Log().RunsOf(test)) {
        // A zero figure means the run delivered nothing; it counts neither towards the average nor
        // towards the stopping rule.
        if (run.added != 0) figures.push_back(run.added);
    }
    return figures;
}

void RunOnce(int test, int round, Baseline& b, const SequenceSteps& steps) {
    RunSession& session = *steps.session;
    TestRunner runner = IsCpuTest(test) ? steps.runCpuTest : steps.runMemTest;
    session.TestStatus[test] = TEST_RUNNING;
    session.TestIteration = round;
    if (steps.progress != nullptr) steps.progress->RunStarting(b, session, test);
    // The record sums a test's runs, so one run's figure is the difference: an entry going from
    // 300 to 410 means this run added 110.
    double before = b.mTestResults[test];
    RunContext context = session.BeginRun(test, round);
    runner(test, b, context);
    double added = b.mTestResults[test] - before;
    session.EndRun(test, round, added);
    if (steps.progress != nullptr) steps.progress->RunFinished(b, session, test, added);
    // More rounds may follow, so the test goes back to queued; FinishTests marks it complete.
    session.TestStatus[test] = TEST_QUEUED;
}

// The tests of the round that have not yet reached the stopping rule.
std::vector<int> StillUnstable(const std::vector<int>& tests, RunSession& session, double percent) {
    std::vector<int> unstable;
    for (int test : tests) {
        Stability stability = StabilityOf(DeliveredFigures(session, test), percent);
        // Stored for settled and unsettled tests alike, because the session's summary line names
        // those that did not settle.
        session.SetStability(test, stability);
        if (!stability.reached) unstable.push_back(test);
    }
    return unstable;
}

void FinishTests(const std::vector<int>& tests, Baseline& b, const SequenceSteps& steps) {
    RunSession& session = *steps.session;
    for (int test : tests) {
        session.TestStatus[test] = TEST_COMPLETE;
        int delivered = static_cast<int>(DeliveredFigures(session, test).size());
        // The sum is divided by the runs that delivered: 630 from four runs, one of them zero,
        // averages to 210. With no delivered run there is nothing to divide by, so the step is
        // skipped.
        if (delivered > 0) steps.averageScore(test, b, delivered);
    }
}

void ScoreGroups(const std::vector<int>& tests, Baseline& b, const SequenceSteps& steps) {
    static_assert(CPU_TEST_GROUP == 0 && MEMORY_TEST_GROUP == 1, "the updates follow TEST_GROUPS");
    const GroupScoreStep updates[] = {steps.updateCpuTresk, steps.updateMemTresk};
    for (const TestGroupDescriptor& group : TEST_GROUPS) {
        bool whole = true;
        for (int test = group.firstTest; test <= group.lastTest; test++) {
            // One absent test is enough to leave the group unscored.
            whole = whole && std::find(tests.begin(), tests.end(), test) != tests.end();
        }
        if (whole) updates[group.number](b);
    }
    // Called once after both groups were looked at, even if neither was whole.
    if (steps.progress != nullptr) steps.progress->GroupScored(b, *steps.session);
}

}  // namespace

std::vector<int> RoundOrder(std::vector<int> tests, uint64_t seed, int round) {
    // Fisher-Yates on the 64-bit Mersenne twister, whose output the
    // standard fixes: the same order on every platform and library.
    std::mt19937_64 generator(MixedSeed(seed, round));
    // With three tests, position 2 first swaps with one of 0 to 2, then position 1 with 0 or 1.
    // The plain remainder is used because the standard leaves the algorithm of its distributions
    // open, which could change the order between libraries.
    for (size_t i = tests.size(); i > 1; i--) {
        size_t j = static_cast<size_t>(generator() % i);
        std::swap(tests[i - 1], tests[j]);
    }
    return tests;
}

uint64_t FreshRoundSeed() {
    std::random_device source;
    // Each draw gives 32 bits: the first fills the upper half, the second the lower.
    return (static_cast<uint64_t>(source()) << 32) ^ source();
}

Stability StabilityOf(const std::vector<double>& delivered, double percent) {
    Stability stability;
    stability.runs = static_cast<int>(delivered.size());
    // The test counts as not reached and has no reach, so it stays in the rounds.
    if (stability.runs < FEWEST_RUNS_TO_JUDGE) return stability;
    std::optional<ConfidenceInterval> interval = MedianInterval(delivered);
    if (!interval) return stability;
    stability.reachPercent = ReachPercent(*interval, *Median(delivered));
    stability.reached = *stability.reachPercent <= percent;
    return stability;
}

void RunRounds(const std::vector<int>& tests, Baseline& b, const SequenceSteps& steps) {
    RunSession& session = *steps.session;
    // This must precede the copy of the plan below, which would otherwise keep a budget of 0 and
    // stop before the first run. Two tests of 5 nominal seconds each make a pass of 10 and a
    // budget of 100 seconds.
    if (session.Plan().stablePercent && session.Plan().budgetSeconds <= 0) {
        double pass = 0;
        for (int test : tests) pass += NominalRunSeconds(test, b.mTestDuration);
        session.SetBudget(DEFAULT_BUDGET_PASSES * pass);
    }
    RoundPlan plan = session.Plan();
    auto start = std::chrono::steady_clock::now();
    std::function<double()> elapsed =
        plan.secondsSinceStart ? plan.secondsSinceStart : [start] { return SteadySecondsSince(start); };
    for (const TestGroupDescriptor& group : TEST_GROUPS) {
        if (std::find(tests.begin(), tests.end(), group.firstTest) != tests.end()) b.*group.score = 0;
    }
    for (int test : tests) {
        session.TestStatus[test] = TEST_QUEUED;
        steps.resetScore(test, b);
    }
    std::vector<int> active = tests;
    bool budgetSpent = false;
    for (int round = 1; round <= plan.MostRounds() && !active.empty() && !budgetSpent; round++) {
        session.Round = round;
        for (int test : RoundOrder(active, plan.seed, round)) {
            // A run starts only within the budget: at most the one under
            // way when it runs out goes past it.
            if (plan.stablePercent && elapsed() >= plan.budgetSeconds) {
                budgetSpent = true;
                break;
            }
            RunOnce(test, round, b, steps);
        }
        // A settled test leaves for good, and later rounds shuffle only the rest. A round cut
        // short by the budget is judged after the loop instead.
        if (plan.stablePercent && !budgetSpent) active = StillUnstable(active, session, *plan.stablePercent);
    }
    // Where the budget ran out, how far each test still stood.
    if (plan.stablePercent) StillUnstable(active, session, *plan.stablePercent);
    FinishTests(tests, b, steps);
    ScoreGroups(tests, b, steps);
}
