#pragma once
// What each test run of a console run came to: the figure it added, the
// departures from its nominal work noted while it ran, and the evidence the
// parent process gathered around it. The console reports from it and the
// evidence files are written from it.

#include <string>
#include <vector>

#include "evidence/RunEvidence.h"
#include "evidence/Departures.h"

struct TestRunRecord {
    int test;
    int iteration;  // counted from 1
    double added;   // what the run added to the test's entry (0: nothing delivered)
    std::vector<DepartureNote> departures;
    RunEvidence evidence;
};

class TestRunLog {
public:
    void Add(const TestRunRecord& run) { mRuns.push_back(run); }
    // Drops every run of `test`.
    void Forget(int test);

    const std::vector<TestRunRecord>& Runs() const { return mRuns; }
    // The runs of one test, in order.
    std::vector<TestRunRecord> RunsOf(int test) const;
    // The evidence of every run, in order.
    std::vector<RunEvidence> Evidence() const;

private:
    std::vector<TestRunRecord> mRuns;
};

// Why no run of `test` delivered a result, from the departures its runs noted
// (each reason once, "; " between them); empty when some run delivered or
// nothing was noted.
std::string WhyNothingDelivered(const TestRunLog& log, int test);

// The tests of the log none of whose runs delivered a result, in run order.
std::vector<int> TestsThatDeliveredNothing(const TestRunLog& log);
