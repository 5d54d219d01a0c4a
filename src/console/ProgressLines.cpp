/*
 * Turns a sequence's position into one line of text per run and writes it to the error stream.
 * RunStarting reads the progress from the session, chooses between the budget's limit and an
 * estimate for the time left, and hands both to ProgressLine.
 */
#include "console/ProgressLines.h"

#include <cmath>
#include <ostream>

#include "console/ScreenText.h"
#include "results/TestCatalog.h"

namespace {

const double SECONDS_SHOWN_UP_TO = 100.0;

}  // namespace

std::string BudgetLeftText(double seconds) {
    // An overrun budget shows as 0 s, not as a negative time: a budget of 600 s after 630 s gives
    // -30, which becomes 0.
    double left = seconds > 0 ? seconds : 0;
    if (left < SECONDS_SHOWN_UP_TO) return "at most " + std::to_string(std::lround(left)) + " s left";
    return "at most " + std::to_string(std::lround(left / 60)) + " min left";
}

std::string TimeLeftText(double seconds) {
    // The unit is chosen before rounding: 99.6 still reads "about 100 s left", while 100 reads
    // "about 2 min left" (1.67 rounded).
    if (seconds < SECONDS_SHOWN_UP_TO) return "about " + std::to_string(std::lround(seconds)) + " s left";
    return "about " + std::to_string(std::lround(seconds / 60)) + " min left";
}

std::string ProgressLine(const SequenceProgress& progress, int test, const std::string& runText,
                         const std::string& timeLeft) {
    std::string total = std::to_string(progress.tests);
    std::string position = std::to_string(progress.position);
    // Pads to the width of the total so that the lines align: position 4 of 16 becomes " 4".
    if (position.size() < total.size()) position.insert(0, total.size() - position.size(), ' ');
    return "[" + position + "/" + total + "] " + TEST_CATALOG[test].name + " (" + runText + ") ... " + timeLeft;
}

std::string ProgressLine(const SequenceProgress& progress, int test, int iteration, int iterations,
                         double secondsLeft) {
    return ProgressLine(progress, test, std::to_string(iteration) + "/" + std::to_string(iterations),
                        TimeLeftText(secondsLeft));
}

void ProgressLines::RunStarting(Baseline& results, const RunSession& session, int test) {
    SequenceProgress progress = CurrentProgress(session, test, results.mTestIterations, results.mTestDuration);
    // Restarting the clock when no run is done yet lets one display serve several sequences.
    if (progress.runsDone == 0) mSequenceStart = Clock::now();
    double soFar = std::chrono::duration<double>(Clock::now() - mSequenceStart).count();
    const RoundPlan& plan = session.Plan();
    // The stopping rule ends at its budget at the latest.
    std::string timeLeft = plan.stablePercent ? BudgetLeftText(plan.budgetSeconds - soFar)
                                              : TimeLeftText(EstimatedSecondsLeft(progress, soFar));
    mErr << ProgressLine(progress, test, RunPositionText(session, results.mTestIterations), timeLeft) << std::endl;
}

void ProgressLines::MachineBusy(const std::string& message) {
    if (!message.empty()) mErr << message << std::endl;
}

void ProgressLines::KindRunStarting(const std::string& what) { mErr << "[per kind] " << what << " ..." << std::endl; }
