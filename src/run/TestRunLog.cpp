/*
 * Answers questions about the logged runs by scanning one list that holds the runs of all tests
 * together. RunsOf and Evidence return copies in list order, so changing them leaves the log as it
 * was. The two functions that report tests without a result share DeliveredNothing as their rule.
 */
#include "run/TestRunLog.h"

#include <algorithm>

void TestRunLog::Forget(int test) {
    mRuns.erase(
        std::remove_if(mRuns.begin(), mRuns.end(), [test](const TestRunRecord& run) { return run.test == test; }),
        mRuns.end());
}

std::vector<TestRunRecord> TestRunLog::RunsOf(int test) const {
    std::vector<TestRunRecord> runs;
    for (const TestRunRecord& run : mRuns) {
        if (run.test == test) runs.push_back(run);
    }
    return runs;
}

std::vector<RunEvidence> TestRunLog::Evidence() const {
    std::vector<RunEvidence> evidence;
    for (const TestRunRecord& run : mRuns) evidence.push_back(run.evidence);
    return evidence;
}

namespace {

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool DeliveredNothing(const TestRunLog& log, int test) {
    std::vector<TestRunRecord> runs = log.RunsOf(test);
    // The empty check matters because all_of is true for an empty list; a NaN result differs from
    // 0 and so counts as delivered.
    return !runs.empty() &&
           std::all_of(runs.begin(), runs.end(), [](const TestRunRecord& run) { return run.added == 0; });
}

}  // namespace

std::string WhyNothingDelivered(const TestRunLog& log, int test) {
    if (!DeliveredNothing(log, test)) return std::string();
    std::vector<std::string> reasons;
    for (const TestRunRecord& run : log.RunsOf(test)) {
        for (const DepartureNote& note : run.departures) {
            // Repeated reasons are kept once, in order of first appearance: A, B, A becomes "A;
            // B".
            if (!Contains(reasons, note.detail)) reasons.push_back(note.detail);
        }
    }
    std::string why;
    for (const std::string& reason : reasons) why += (why.empty() ? "" : "; ") + reason;
    return why;
}

std::vector<int> TestsThatDeliveredNothing(const TestRunLog& log) {
    std::vector<int> tests;
    for (const TestRunRecord& run : log.Runs()) {
        bool listed = std::find(tests.begin(), tests.end(), run.test) != tests.end();
        // The listed check keeps a test with three failed runs from appearing three times.
        if (!listed && DeliveredNothing(log, run.test)) tests.push_back(run.test);
    }
    return tests;
}
