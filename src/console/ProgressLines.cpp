#include "console/ProgressLines.h"

#include <cmath>
#include <ostream>

#include "results/TestCatalog.h"

namespace {

const double SECONDS_SHOWN_UP_TO = 100.0;

}  // namespace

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

void ProgressLines::RunStarting(Baseline& results, const RunSession& session, int test) {
    SequenceProgress progress = CurrentProgress(session, test, results.mTestIterations, results.mTestDuration);
    if (progress.runsDone == 0) mSequenceStart = Clock::now();
    double soFar = std::chrono::duration<double>(Clock::now() - mSequenceStart).count();
    double left = EstimatedSecondsLeft(progress, soFar);
    mErr << ProgressLine(progress, test, session.TestIteration, results.mTestIterations, left) << std::endl;
}

void ProgressLines::MachineBusy(const std::string& message) {
    if (!message.empty()) mErr << message << std::endl;
}

void ProgressLines::KindRunStarting(const std::string& what) { mErr << "[per kind] " << what << " ..." << std::endl; }
