/*
 * Keeps what each run of a test added, with the evidence around it, and turns that into marks,
 * intervals and a summary line. BeginRun and EndRun bracket a sequence's run, BeginKindRun and
 * EndKindRun a run on one processor kind; both pairs share StartRun and FinishRun and collect
 * departures in mDepartures. EndRun logs the run and recomputes the test's marks from all its
 * logged runs, while kind runs go to a list of their own. Marks and intervals are given out once
 * the code driving the session has set a test to TEST_COMPLETE.
 */
#include "run/RunSession.h"

#include "statistics/Descriptive.h"
#include "evidence/Verdicts.h"
#include "results/Scores.h"
#include "results/TestCatalog.h"

namespace {

// With fewer runs an interval says little: none is shown.
const size_t MINIMUM_RUNS_FOR_AN_INTERVAL = 3;

// The processor tests are checked with the processor probe, the memory
// tests with the memory probe; a figure no speed of the machine moves (the
// memory there is to allocate) is not checked, and not judged by speed.
std::optional<ProbeKind> CheckOf(int test) {
    if (test == MEMORY_TEST_AVAILABLE_RAM) return std::nullopt;
    return IsCpuTest(test) ? ProbeKind::Processor : ProbeKind::Memory;
}

}  // namespace

// The logged runs are not cleared here: BeginRun forgets a test's runs at iteration 1, and
// BeginSequence drops the kind runs.
void RunSession::Reset() {
    for (int& status : TestStatus) status = TEST_NOT_RUN;
    for (TestEvidenceMarks& marks : mTestMarks) marks = TestEvidenceMarks();
    for (std::string& text : mRunningTexts) text.clear();
    for (std::optional<Stability>& stability : mStability) stability.reset();
    TestIteration = 1;
    Round = 0;
}

RunContext RunSession::BeginRun(int test, int iteration) {
    // Numbering must start at 1 for a new series; a series starting higher would be added to the
    // test's earlier runs.
    if (iteration == 1) {
        mLog.Forget(test);
        mTestMarks[test] = TestEvidenceMarks();
        mStability[test].reset();
    }
    return StartRun(test, iteration);
}

RunContext RunSession::StartRun(int test, int iteration) {
    // Departures noted before the run (a check between runs) are not its own.
    mDepartures.Take();
    RunContext context;
    // The context borrows the session's own departures and recorder, so it must not outlive the
    // session.
    context.departures = &mDepartures;
    if (mGatherEvidence) {
        std::optional<ProbeKind> check = CheckOf(test);
        if (check) {
            mRecorder.BeginRun(test, iteration, *check);
        } else {
            mRecorder.BeginRun(test, iteration);
        }
        context.watcher = &mRecorder;
    }
    return context;
}

RunEvidence RunSession::FinishRun(int test, int iteration, double added, const std::vector<DepartureNote>& departures) {
    RunEvidence evidence;
    // The recorder is ended only if StartRun began it, so mGatherEvidence must not change during a
    // run. Without it, the evidence holds just the figure and the departures.
    if (mGatherEvidence) {
        evidence = mRecorder.EndRun(added, departures);
    } else {
        evidence.test = test;
        evidence.iteration = iteration;
        evidence.value = added;
        evidence.departures = departures;
    }
    // Set on both paths, and false for the available RAM test alone.
    evidence.speedMovesFigure = CheckOf(test).has_value();
    return evidence;
}

void RunSession::BeginSequence() {
    mKindRuns.clear();
    if (mGatherEvidence) mProbes.StartSequence();
}

// Going past BeginRun matters: iteration 1 there would wipe the test's logged runs and marks from
// the sequence.
RunContext RunSession::BeginKindRun(int test) { return StartRun(test, 1); }

void RunSession::EndKindRun(int test, int kind, const ProcessorKind& processors, double added) {
    RunEvidence evidence = FinishRun(test, 1, added, mDepartures.Take());
    mKindRuns.push_back({kind, KindName(processors), processors.cpus, test, added, evidence});
}

void RunSession::EndRun(int test, int iteration, double added) {
    std::vector<DepartureNote> departures = mDepartures.Take();
    RunEvidence evidence = FinishRun(test, iteration, added, departures);
    // The run must be in the log before UpdateMarks, which reads the log back.
    mLog.Add({test, iteration, added, departures, evidence});
    UpdateMarks(test);
}

void RunSession::UpdateMarks(int test) {
    std::vector<RunEvidence> runsOfTest;
    std::vector<double> values;
    std::vector<double> delivered;
    for (const TestRunRecord& run : mLog.RunsOf(test)) {
        runsOfTest.push_back(run.evidence);
        values.push_back(run.added);
        // The spread counts runs that delivered nothing, the interval does not. Figures 100, 0 and
        // 104 give a spread over three values but leave two for the interval, too few to show one.
        if (run.added != 0) delivered.push_back(run.added);
    }
    std::optional<Spread> spread = SpreadOf(values);
    mTestMarks[test].judgement = JudgeTest(runsOfTest, spread);
    mTestMarks[test].marks = VerdictMarks(mTestMarks[test].judgement);
    mTestMarks[test].cvPercent = spread ? std::optional<double>(spread->cvPercent) : std::nullopt;
    mTestMarks[test].iterations = static_cast<int>(values.size());
    // Cleared first, so that an earlier figure does not survive when no interval can be given now.
    mTestMarks[test].intervalPercent.reset();
    std::optional<ConfidenceInterval> interval = MeanInterval(delivered);
    if (delivered.size() >= MINIMUM_RUNS_FOR_AN_INTERVAL && interval) {
        // The midpoint stands for the mean: an interval from 98 to 102 gives 100 and a reach of 2
        // percent.
        double mean = (interval->low + interval->high) / 2;
        mTestMarks[test].intervalPercent = ReachPercent(*interval, mean);
    }
}

std::optional<double> RunSession::IntervalPercent(int test) const {
    if (TestStatus[test] != TEST_COMPLETE) return std::nullopt;
    return mTestMarks[test].intervalPercent;
}

std::optional<double> RunSession::GroupIntervalPercent(const TestGroupDescriptor& group, const Baseline& b) const {
    // Indexed by test number over the whole catalog; entries outside the group, and those of tests
    // without an interval, stay empty.
    std::optional<double> reaches[NUM_TESTS];
    for (int test = group.firstTest; test <= group.lastTest; test++) reaches[test] = IntervalPercent(test);
    return GroupScoreReachPercent(group, b, reaches);
}

std::string RunSession::CompletedTestMark(int test) const {
    return TestStatus[test] == TEST_COMPLETE ? mTestMarks[test].marks : "";
}

std::string RunSession::EvidenceSummaryLine() const {
    int disturbed = 0;
    std::vector<Judgement> judgements;
    std::vector<Judgement> unstableJudgements;
    std::string unstable;
    int unstableCount = 0;
    for (int test = 0; test < NUM_TESTS; test++) {
        if (TestStatus[test] != TEST_COMPLETE) continue;
        // A non-empty mark is what makes a test disturbed. The same test can also count as
        // unstable below.
        if (!CompletedTestMark(test).empty()) {
            disturbed++;
            judgements.push_back(mTestMarks[test].judgement);
        }
        const std::optional<Stability>& stability = mStability[test];
        // No stability entry means the stopping rule did not judge this test, which is different
        // from judging it unstable.
        if (!stability || stability->reached) continue;
        unstableCount++;
        unstableJudgements.push_back(mTestMarks[test].judgement);
        unstable += std::string(unstable.empty() ? "" : ", ") + TEST_CATALOG[test].name;
    }
    std::string line;
    if (disturbed > 0) {
        line = std::to_string(disturbed) + (disturbed == 1 ? " test" : " tests") + " disturbed";
        std::optional<LeadingCause> cause = LeadingCauseOf(judgements);
        // The lead cause is named with its advice, as in "2 tests disturbed, most by: reason:
        // advice"; without a known reason the reader is sent to the evidence file.
        line += cause && !cause->reason.empty()
                    ? ", most by: " + cause->reason + ": " + cause->advice
                    : ": see the evidence file";
    }
    // Two unsettled tests read "2 tests unstable within the budget (Sorting, Physics)", set off by
    // a semicolon if the disturbed part came first.
    if (unstableCount > 0) {
        std::optional<LeadingCause> cause = LeadingCauseOf(unstableJudgements);
        line += std::string(line.empty() ? "" : "; ") + std::to_string(unstableCount) +
                (unstableCount == 1 ? " test" : " tests") + " unstable within the budget (" + unstable + ")";
        if (cause && !cause->reason.empty()) line += ", most by: " + cause->reason;
    }
    std::optional<std::string> drift = SequenceDrift(mLog.Evidence());
    if (drift) {
        const std::string advice = ": for figures that repeat, use --rounds 5";
        // A cause's advice above may already have put these exact words in the line, and they
        // should not appear twice. When the plan uses rounds, the advice gives way to a note that
        // the rounds spread the drift.
        bool advised = line.find(advice) != std::string::npos;
        line += std::string(line.empty() ? "" : "; ") + "the machine's speed moved: " + *drift +
                (mPlan.UsesRounds() ? " (the rounds spread it over every test)" : advised ? "" : advice);
    }
    // Empty when no completed test is disturbed or unstable and no drift was found.
    return line;
}
