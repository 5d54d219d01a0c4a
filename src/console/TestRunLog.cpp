#include "console/TestRunLog.h"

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
