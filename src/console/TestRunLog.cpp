/*
 * Keeps one record per finished test iteration and renews the test's verdict marks after each of
 * them. StepsRecordingInto connects Starting and Finished to a test sequence, and both share the
 * departure list, the run watcher and TestMarks. Starting has to come before its Finished, because
 * it clears out earlier departures and opens the evidence run that Finished closes. The functions
 * at the end only read the stored runs, to find tests whose rates were all zero and the reasons
 * noted for them.
 */
#include "console/TestRunLog.h"

#include <algorithm>

#include "console/ScreenText.h"
#include "evidence/Verdicts.h"

void TestRunLog::Starting(int test, int iteration) {
    if (iteration == 1) {
        // Iteration 1 opens a new series, so the test's older records go and the spread is not
        // mixed with them. Records of other tests stay.
        runs_.erase(
            std::remove_if(runs_.begin(), runs_.end(), [test](const TestRunRecord& run) { return run.test == test; }),
            runs_.end());
        TestMarks[test] = TestEvidenceMarks();
    }
    // Departures noted before the run (a check between runs) are not its own.
    TakeDepartures();
    if (!gatherEvidence_) return;
    recorder_.BeginRun(test, iteration);
    SetRunWatcher(&recorder_);
}

void TestRunLog::Finished(int test, int iteration, double added) {
    std::vector<DepartureNote> departures = TakeDepartures();
    RunEvidence evidence;
    if (gatherEvidence_) {
        // The watcher is detached before EndRun closes the recording that Starting opened under
        // the same flag.
        SetRunWatcher(nullptr);
        evidence = recorder_.EndRun(added, departures);
    } else {
        evidence.test = test;
        evidence.iteration = iteration;
        evidence.value = added;
        evidence.departures = departures;
    }
    // Stored before RunsOf is called below, so the new run counts in its own verdict, spread and
    // iteration total.
    runs_.push_back({test, iteration, added, departures, evidence});

    std::vector<RunEvidence> runsOfTest;
    std::vector<double> values;
    for (const TestRunRecord& run : RunsOf(test)) {
        runsOfTest.push_back(run.evidence);
        values.push_back(run.added);
    }
    std::optional<Spread> spread = SpreadOf(values);
    TestMarks[test].marks = VerdictMarks(JudgeTest(runsOfTest, spread));
    TestMarks[test].cvPercent = spread ? std::optional<double>(spread->cvPercent) : std::nullopt;
    TestMarks[test].iterations = static_cast<int>(values.size());
}

std::vector<TestRunRecord> TestRunLog::RunsOf(int test) const {
    std::vector<TestRunRecord> runs;
    for (const TestRunRecord& run : runs_) {
        if (run.test == test) runs.push_back(run);
    }
    return runs;
}

std::vector<RunEvidence> TestRunLog::Evidence() const {
    std::vector<RunEvidence> evidence;
    for (const TestRunRecord& run : runs_) evidence.push_back(run.evidence);
    return evidence;
}

// The log is captured by reference and must outlive the returned steps. Callbacks already set in
// these two slots are replaced.
SequenceSteps StepsRecordingInto(SequenceSteps steps, TestRunLog& log) {
    steps.runStarting = [&log](int test, int iteration) { log.Starting(test, iteration); };
    steps.runFinished = [&log](int test, int iteration, double added) { log.Finished(test, iteration, added); };
    return steps;
}

namespace {

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The empty check matters because all_of is true for an empty range: a test that never ran is not
// one that delivered nothing. Rates 0 and 0 qualify, 0 and 12.5 do not.
bool DeliveredNothing(const TestRunLog& log, int test) {
    std::vector<TestRunRecord> runs = log.RunsOf(test);
    return !runs.empty() &&
           std::all_of(runs.begin(), runs.end(), [](const TestRunRecord& run) { return run.added == 0; });
}

}  // namespace

// An empty string means either that some run had a rate or that no departure was noted. Details a,
// b, a give "a; b": duplicates go, first-seen order stays.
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
