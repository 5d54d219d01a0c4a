#include "console/TestRunLog.h"

#include <algorithm>

void TestRunLog::Starting(int, int) {
    // Departures noted before the run (a check between runs) are not its own.
    TakeDepartures();
}

void TestRunLog::Finished(int test, int iteration, double added) {
    runs_.push_back({test, iteration, added, TakeDepartures()});
}

std::vector<TestRunRecord> TestRunLog::RunsOf(int test) const {
    std::vector<TestRunRecord> runs;
    for (const TestRunRecord& run : runs_) {
        if (run.test == test) runs.push_back(run);
    }
    return runs;
}

SequenceSteps StepsRecordingInto(SequenceSteps steps, TestRunLog& log) {
    steps.runStarting = [&log](int test, int iteration) { log.Starting(test, iteration); };
    steps.runFinished = [&log](int test, int iteration, double added) { log.Finished(test, iteration, added); };
    return steps;
}

namespace {

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool DeliveredNothing(const TestRunLog& log, int test) {
    std::vector<TestRunRecord> runs = log.RunsOf(test);
    return !runs.empty() &&
           std::all_of(runs.begin(), runs.end(), [](const TestRunRecord& run) { return run.added == 0; });
}

}  // namespace

std::string WhyNothingDelivered(const TestRunLog& log, int test) {
    if (!DeliveredNothing(log, test)) return std::string();
    std::vector<std::string> reasons;
    for (const TestRunRecord& run : log.RunsOf(test)) {
        for (const DepartureNote& note : run.departures) {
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
        if (!listed && DeliveredNothing(log, run.test)) tests.push_back(run.test);
    }
    return tests;
}
