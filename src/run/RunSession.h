#pragma once
// The state of one console run's test sequences: each test's state and the
// run in progress (what the status column and the progress lines show), the
// verdict marks of each test's latest runs, the log of every run with its
// evidence, and what the runners report to: the evidence recorder as the
// coordinator's watcher and the list departures are noted in; the
// processors as each sequence's start found them (their kinds, and the
// speed check's first readings); and the runs of the processor tests on
// one kind of processor alone (--per-kind). A console run makes one and
// hands it to the sequences through their steps; nothing of it is global.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/Common.h"
#include "results/Baseline.h"
#include "results/TestCatalog.h"
#include "run/RoundPlan.h"
#include "run/TestRunLog.h"
#include "probes/EvidenceRecorder.h"
#include "evidence/Verdicts.h"
#include "probes/SequenceProbes.h"
#include "evidence/Departures.h"
#include "workers/RunContext.h"

// What the evidence says of a test's latest runs: the verdict marks its row
// shows once it is complete ("" when clean), and the coefficient of
// variation of its runs.
struct TestEvidenceMarks {
    std::string marks;
    std::optional<double> cvPercent;
    int iterations = 0;
    // How far the 95% interval of the mean of its delivered runs reaches
    // from the figure, in percent: "±1.8%"; none below 3 runs.
    std::optional<double> intervalPercent;
    // The verdicts with their reasons, for the line under the results.
    Judgement judgement;
};

class RunSession {
public:
    // Without gathering, a run's evidence holds its value and departures
    // only (stand-in runners have none worth gathering).
    // The probes and the processors' files are this machine's unless a
    // test stands in for them.
    explicit RunSession(bool gatherEvidence = false, SpeedProbes probes = LiveSpeedProbes(),
                        ProcessorSources sources = LiveProcessorSources())
        : mGatherEvidence(gatherEvidence), mProbes(std::move(probes), std::move(sources)) {
        if (mGatherEvidence) mRecorder.UseSequenceProbes(&mProbes);
        Reset();
    }
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    // State of each test (TEST_STATUS values) and the run in progress of
    // the running test, counted from 1.
    int TestStatus[NUM_TESTS];
    int TestIteration = 1;
    TestEvidenceMarks mTestMarks[NUM_TESTS];
    // The round in progress, from 1; 0 without rounds.
    int Round = 0;
    // What the row of a running test shows instead of "Running (i/N)" when
    // set: a soak's run and its share of the first ("Run 13, 92% of first").
    std::string mRunningTexts[NUM_TESTS];

    // Every test back to not run and unmarked, as at start-up; the plan stays.
    void Reset();

    // How the next sequences run: in rounds, with the stopping rule, or
    // each test's runs back to back (the default plan).
    void SetPlan(const RoundPlan& plan) { mPlan = plan; }
    // The budget a sequence resolved a default plan's to.
    void SetBudget(double seconds) { mPlan.budgetSeconds = seconds; }
    const RoundPlan& Plan() const { return mPlan; }
    // The stopping rule's judgement of each test, as the latest round left
    // it; none when the rule was not asked for.
    void SetStability(int test, const Stability& stability) { mStability[test] = stability; }
    const std::optional<Stability>& StabilityOf(int test) const { return mStability[test]; }

    // Around each run of a test. A test's first run forgets the runs of its
    // earlier sequences: the log holds what its current result is made of.
    // The context is what the run's runner reports to.
    RunContext BeginRun(int test, int iteration);
    // Logs the run with what it added, its departures and its evidence, and
    // updates the test's marks.
    void EndRun(int test, int iteration, double added);

    const TestRunLog& Log() const { return mLog; }

    // At the start of each sequence, once the machine was found quiet: the
    // processors read, probed and grouped into kinds, and the speed check
    // begun anew. Nothing without gathering.
    void BeginSequence();
    // The processors a start probes when this process narrowed its own
    // (--cpus) after reading the ones it may use.
    void ProbeAtStart(const CpuNumbers& cpus) { mProbes.ProbeAtStart(cpus); }
    // As the latest sequence's start found them; empty before.
    const MachineProcessors& Processors() const { return mProbes.Machine(); }
    // What the speed check's probes cost since the latest start.
    const SequenceProbes& Probes() const { return mProbes; }

    // Around a run of `test` on the processors of one kind alone (the
    // kind's index in the sequence's kinds, and its processors): it goes
    // into the runs by kind, never into the test's log or marks. A new
    // sequence forgets them.
    RunContext BeginKindRun(int test);
    void EndKindRun(int test, int kind, const ProcessorKind& processors, double added);
    const std::vector<KindRun>& KindRuns() const { return mKindRuns; }

    // The marks a complete test's row shows; "" while it is not complete.
    std::string CompletedTestMark(int test) const;
    // How far a complete test's 95% interval reaches from its figure, in
    // percent ("±1.8%"); none below 3 delivered runs or while it runs.
    std::optional<double> IntervalPercent(int test) const;
    // The same for a group's score, from its tests' intervals.
    std::optional<double> GroupIntervalPercent(const TestGroupDescriptor& group, const Baseline& b) const;
    // "2 tests disturbed, most by: others used 7.8% of the machine: for
    // figures that repeat, use --rounds 5 ..."; the tests the stopping rule
    // left unstable; how far the machine's speed moved over the sequence;
    // "" when every test is clean and stable and the machine kept its speed.
    std::string EvidenceSummaryLine() const;

private:
    void UpdateMarks(int test);
    // What every run, in the sequence or by kind, begins and ends with.
    RunContext StartRun(int test, int iteration);
    RunEvidence FinishRun(int test, int iteration, double added, const std::vector<DepartureNote>& departures);

    bool mGatherEvidence;
    RoundPlan mPlan;
    std::optional<Stability> mStability[NUM_TESTS];
    TestRunLog mLog;
    SequenceProbes mProbes;
    EvidenceRecorder mRecorder;
    std::vector<KindRun> mKindRuns;
    DepartureList mDepartures;
};
