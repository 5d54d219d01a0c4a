#include "console/ProgressLines.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <ostream>

#include "results/TestCatalog.h"

namespace {

// A runner waits this long for its workers before it starts the clock.
const double RUNNER_START_SECONDS = 1.0;
const double SECONDS_SHOWN_UP_TO = 100.0;

}  // namespace

SequenceProgress CurrentProgress(const RunSession& session, int runningTest, int iterations) {
    SequenceProgress progress{0, 0, 0, 0};
    int testsDone = 0;
    for (int test = 0; test < NUM_TESTS; test++) {
        if (session.TestStatus[test] == TEST_NOT_RUN) continue;
        progress.tests++;
        if (session.TestStatus[test] == TEST_COMPLETE) testsDone++;
        if (test == runningTest) progress.position = progress.tests;
    }
    progress.runsDone = testsDone * iterations + (session.TestIteration - 1);
    progress.runsTotal = progress.tests * iterations;
    return progress;
}

double EstimatedSecondsLeft(const SequenceProgress& progress, double secondsSoFar, int testDuration) {
    int runsLeft = progress.runsTotal - progress.runsDone;
    double perRun = progress.runsDone > 0 ? secondsSoFar / progress.runsDone : testDuration + RUNNER_START_SECONDS;
    return runsLeft * perRun;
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
            SequenceProgress progress = CurrentProgress(session, test, b.mTestIterations);
            if (progress.runsDone == 0) *sequenceStart = Clock::now();
            double soFar = std::chrono::duration<double>(Clock::now() - *sequenceStart).count();
            double left = EstimatedSecondsLeft(progress, soFar, b.mTestDuration);
            err << ProgressLine(progress, test, session.TestIteration, b.mTestIterations, left) << std::endl;
        }
    };
}
