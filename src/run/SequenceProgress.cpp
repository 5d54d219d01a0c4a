#include "run/SequenceProgress.h"

#include <algorithm>
#include <iterator>

#include "results/TestCatalog.h"

namespace {

// A runner waits this long for its workers before it starts the clock.
const double RUNNER_START_SECONDS = 1.0;

// What a run of each test costs besides the test duration: how many timed
// spans it has (each after the runner's wait) and the seconds its set-up
// takes. Measured with -r 3 -d 1 on the 2-core x86_64 development machine;
// the pace of the runs so far scales them to the machine at hand.
struct RunCost {
    TEST_NUMBERS number;
    int spans;
    double setUpSeconds;
};

// clang-format off
constexpr RunCost RUN_COSTS[] = {
    {CPU_TEST_INTEGER, 1, 0.1},            {CPU_TEST_FLOAT, 1, 0.1},
    {CPU_TEST_PRIME, 2, 0.2},              {CPU_TEST_SORTING, 1, 1.1},
    {CPU_TEST_ENCRYPTION, 1, 0.2},         {CPU_TEST_COMPRESSION, 1, 1.2},
    {CPU_TEST_SINGLE_THREAD, 1, 1.2},       {CPU_TEST_PHYSICS, 1, 1.2},
    {CPU_TEST_SIMD, 2, 0.0},               {MEMORY_TEST_DATABASE, 1, 6.6},
    {MEMORY_TEST_READ_CACHED, 1, 1.3},     {MEMORY_TEST_READ_UNCACHED, 1, 6.9},
    {MEMORY_TEST_WRITE, 1, 4.9},           {MEMORY_TEST_AVAILABLE_RAM, 1, 0.0},
    {MEMORY_TEST_LATENCY, 3, 15.0},        {MEMORY_TEST_THREADED, 2, 12.0},
};
// clang-format on
static_assert(std::size(RUN_COSTS) == NUM_TESTS, "one cost per test");
static_assert(RowsFollowTestNumbers(RUN_COSTS, 0), "RUN_COSTS rows follow TEST_NUMBERS");

}  // namespace

double NominalRunSeconds(int test, int testDuration) {
    const RunCost& cost = RUN_COSTS[test];
    return cost.spans * (testDuration + RUNNER_START_SECONDS) + cost.setUpSeconds;
}

namespace {

// Runs of `test` finished in the sequence so far.
int RunsDone(const RunSession& session, int test, int runningTest, int iterations) {
    if (session.Plan().UsesRounds()) return static_cast<int>(session.Log().RunsOf(test).size());
    if (session.TestStatus[test] == TEST_COMPLETE) return iterations;
    return test == runningTest ? session.TestIteration - 1 : 0;
}

}  // namespace

SequenceProgress CurrentProgress(const RunSession& session, int runningTest, int iterations, int testDuration) {
    SequenceProgress progress{0, 0, 0, 0};
    bool rounds = session.Plan().UsesRounds();
    // In rounds, each test runs once a round; the tests that ran this
    // round already come before the running one.
    int planned = rounds ? session.Plan().MostRounds() : iterations;
    int ranThisRound = 0;
    for (int test = 0; test < NUM_TESTS; test++) {
        if (session.TestStatus[test] == TEST_NOT_RUN) continue;
        progress.tests++;
        int runsDone = RunsDone(session, test, runningTest, iterations);
        if (!rounds && test == runningTest) progress.position = progress.tests;
        if (rounds && test != runningTest && runsDone >= session.Round) ranThisRound++;
        progress.runsDone += runsDone;
        progress.nominalDone += runsDone * NominalRunSeconds(test, testDuration);
        progress.nominalLeft += std::max(planned - runsDone, 0) * NominalRunSeconds(test, testDuration);
    }
    if (rounds) progress.position = ranThisRound + 1;
    progress.runsTotal = progress.tests * planned;
    return progress;
}

double EstimatedSecondsLeft(const SequenceProgress& progress, double secondsSoFar) {
    double pace = progress.nominalDone > 0 ? secondsSoFar / progress.nominalDone : 1.0;
    return progress.nominalLeft * pace;
}
