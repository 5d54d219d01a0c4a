#include "console/ProgressLines.h"

#include <chrono>
#include <cmath>
#include <iterator>
#include <memory>
#include <ostream>

#include "results/TestCatalog.h"

namespace {

// A runner waits this long for its workers before it starts the clock.
const double RUNNER_START_SECONDS = 1.0;
const double SECONDS_SHOWN_UP_TO = 100.0;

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

SequenceProgress CurrentProgress(const RunSession& session, int runningTest, int iterations, int testDuration) {
    SequenceProgress progress{0, 0, 0, 0};
    int testsDone = 0;
    for (int test = 0; test < NUM_TESTS; test++) {
        int status = session.TestStatus[test];
        if (status == TEST_NOT_RUN) continue;
        progress.tests++;
        if (status == TEST_COMPLETE) testsDone++;
        if (test == runningTest) progress.position = progress.tests;
        int runsDone = status == TEST_COMPLETE ? iterations : test == runningTest ? session.TestIteration - 1 : 0;
        progress.nominalDone += runsDone * NominalRunSeconds(test, testDuration);
        progress.nominalLeft += (iterations - runsDone) * NominalRunSeconds(test, testDuration);
    }
    progress.runsDone = testsDone * iterations + (session.TestIteration - 1);
    progress.runsTotal = progress.tests * iterations;
    return progress;
}

double EstimatedSecondsLeft(const SequenceProgress& progress, double secondsSoFar) {
    double pace = progress.nominalDone > 0 ? secondsSoFar / progress.nominalDone : 1.0;
    return progress.nominalLeft * pace;
}

std::string TimeLeftText(double seconds) {
    if (seconds < SECONDS_SHOWN_UP_TO) return "about " + std::to_string(std::lround(seconds)) + " s left";
    return "about " + std::to_string(std::lround(seconds / 60)) + " min left";
}

std::string ProgressLine(const SequenceProgress& progress, int test, int iteration, int iterations,
                         double secondsLeft) {
    std::string total = std::to_string(progress.tests);
    std::string position = std::to_string(progress.position);
    if (position.size() < total.size()) position.insert(0, total.size() - position.size(), ' ');
    return "[" + position + "/" + total + "] " + TEST_CATALOG[test].name + " (" + std::to_string(iteration) + "/" +
           std::to_string(iterations) + ") ... " + TimeLeftText(secondsLeft);
}

StatusDisplay ProgressLines(std::ostream& err, const RunSession& session) {
    using Clock = std::chrono::steady_clock;
    // The time the sequence's first run started, shared by the copies of
    // the display.
    auto sequenceStart = std::make_shared<Clock::time_point>(Clock::now());
    return [&err, &session, sequenceStart](Baseline& b) {
        for (int test = 0; test < NUM_TESTS; test++) {
            if (session.TestStatus[test] != TEST_RUNNING) continue;
            SequenceProgress progress = CurrentProgress(session, test, b.mTestIterations, b.mTestDuration);
            if (progress.runsDone == 0) *sequenceStart = Clock::now();
            double soFar = std::chrono::duration<double>(Clock::now() - *sequenceStart).count();
            double left = EstimatedSecondsLeft(progress, soFar);
            err << ProgressLine(progress, test, session.TestIteration, b.mTestIterations, left) << std::endl;
        }
    };
}
