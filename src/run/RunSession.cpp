#include "run/RunSession.h"

#include "statistics/Descriptive.h"
#include "evidence/Verdicts.h"
#include "results/TestCatalog.h"

namespace {

// The processor tests are checked with the processor probe, the memory
// tests with the memory probe.
ProbeKind CheckOf(int test) { return IsCpuTest(test) ? ProbeKind::Processor : ProbeKind::Memory; }

}  // namespace

void RunSession::Reset() {
    for (int& status : TestStatus) status = TEST_NOT_RUN;
    for (TestEvidenceMarks& marks : mTestMarks) marks = TestEvidenceMarks();
    for (std::string& text : mRunningTexts) text.clear();
    TestIteration = 1;
}

RunContext RunSession::BeginRun(int test, int iteration) {
    if (iteration == 1) {
        mLog.Forget(test);
        mTestMarks[test] = TestEvidenceMarks();
    }
    return StartRun(test, iteration);
}

RunContext RunSession::StartRun(int test, int iteration) {
    // Departures noted before the run (a check between runs) are not its own.
    mDepartures.Take();
    RunContext context;
    context.departures = &mDepartures;
    if (mGatherEvidence) {
        mRecorder.BeginRun(test, iteration, CheckOf(test));
        context.watcher = &mRecorder;
    }
    return context;
}

RunEvidence RunSession::FinishRun(int test, int iteration, double added, const std::vector<DepartureNote>& departures) {
    if (mGatherEvidence) return mRecorder.EndRun(added, departures);
    RunEvidence evidence;
    evidence.test = test;
    evidence.iteration = iteration;
    evidence.value = added;
    evidence.departures = departures;
    return evidence;
}

void RunSession::BeginSequence() {
    mKindRuns.clear();
    if (mGatherEvidence) mProbes.StartSequence();
}

RunContext RunSession::BeginKindRun(int test) { return StartRun(test, 1); }

void RunSession::EndKindRun(int test, int kind, const ProcessorKind& processors, double added) {
    RunEvidence evidence = FinishRun(test, 1, added, mDepartures.Take());
    mKindRuns.push_back({kind, KindName(processors), processors.cpus, test, added, evidence});
}

void RunSession::EndRun(int test, int iteration, double added) {
    std::vector<DepartureNote> departures = mDepartures.Take();
    RunEvidence evidence = FinishRun(test, iteration, added, departures);
    mLog.Add({test, iteration, added, departures, evidence});
    UpdateMarks(test);
}

void RunSession::UpdateMarks(int test) {
    std::vector<RunEvidence> runsOfTest;
    std::vector<double> values;
    for (const TestRunRecord& run : mLog.RunsOf(test)) {
        runsOfTest.push_back(run.evidence);
        values.push_back(run.added);
    }
    std::optional<Spread> spread = SpreadOf(values);
    mTestMarks[test].marks = VerdictMarks(JudgeTest(runsOfTest, spread));
    mTestMarks[test].cvPercent = spread ? std::optional<double>(spread->cvPercent) : std::nullopt;
    mTestMarks[test].iterations = static_cast<int>(values.size());
}

std::string RunSession::CompletedTestMark(int test) const {
    return TestStatus[test] == TEST_COMPLETE ? mTestMarks[test].marks : "";
}

std::string RunSession::EvidenceSummaryLine() const {
    int disturbed = 0;
    for (int test = 0; test < NUM_TESTS; test++) {
        if (!CompletedTestMark(test).empty()) disturbed++;
    }
    if (disturbed == 0) return "";
    return std::to_string(disturbed) + (disturbed == 1 ? " test" : " tests") + " disturbed: see the evidence file";
}
