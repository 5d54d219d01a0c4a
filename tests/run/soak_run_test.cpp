// The soak's loop with stand-in runs on a stand-in clock: runs back to back
// until the minutes are up or a stop is asked for, each standing alone,
// what the displays are told, and where the sampler goes.

#include "run/SoakRun.h"

#include <gtest/gtest.h>

#include "support/FakeSoakWatch.h"

namespace {

// Keeps what a display would be told. Each call notes the sizes the record has at that moment, so
// the tests can see that a run and its samples are in the record before the display hears of it.
class Shown : public SoakProgress {
public:
    void SoakStarting(const SoakRecord& record) override { starting = record.settings.testName; }
    void SoakRunDone(const SoakRecord& record) override {
        runs.push_back(record.runs.size());
        samples.push_back(record.samples.size());
    }
    std::string starting;
    std::vector<size_t> runs;
    std::vector<size_t> samples;
};

// Holds one soak's record, steps, watch and display. SetUp puts a paced run in place of the CPU
// test and sets the 3 seconds and 2 processes that the record's settings must repeat.
class SoakRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        mSteps = fake::Steps();
        mSteps.runCpuTest = soak::PacedRun;
        mRecord.mTestDuration = 3;
        mRecord.mNumTestProcesses = 2;
    }
    // The default stopAsked answers no, so such a soak ends by its minutes alone.
    SoakRecord Soak(int minutes, const std::function<bool()>& stopAsked = [] { return false; }) {
        return RunSoak({CPU_TEST_SIMD, minutes, "0-1"}, mRecord, mSteps, mWatch, &mShown, stopAsked);
    }

    SequenceSteps mSteps;
    Baseline mRecord;
    soak::FakeWatch mWatch;
    Shown mShown;
};

TEST_F(SoakRunTest, RunsBackToBackUntilTheMinutesAreUp) {
    fake::recorder().script[CPU_TEST_SIMD] = {fake::Adds(100), fake::Adds(92), fake::AddsNothing()};
    SoakRecord record = Soak(1);
    // Runs start at 0, 7, ... 56 s: the one started before the minute is up runs to its end.
    ASSERT_EQ(record.runs.size(), 9u);
    EXPECT_EQ(record.endedSeconds, 63);
    EXPECT_FALSE(record.partial);
    EXPECT_TRUE(mWatch.finished);
    // The samples cover seconds 0 to 63 with both ends counted, hence 64; the first run's span, 0
    // to 7, likewise holds 8.
    EXPECT_EQ(record.samples.size(), 64u);
    EXPECT_EQ(record.runs[0].value, 100);
    EXPECT_EQ(record.runs[1].value, 92);
    EXPECT_EQ(record.runs[2].value, 0) << "a run that delivered nothing";
    EXPECT_EQ(record.runs[3].value, 100) << "each run stands alone: nothing carried over";
    EXPECT_EQ(record.runs[4].startSeconds, 28);
    EXPECT_EQ(record.runs[4].endSeconds, 35);
    EXPECT_EQ(record.runs[4].number, 5);
    EXPECT_EQ(record.settings.testName, "Extended Instructions (NEON)");
    EXPECT_EQ(record.settings.unit, "Million Matrices/s");
    EXPECT_EQ(record.settings.durationSeconds, 3);
    EXPECT_EQ(record.settings.processes, 2);
    EXPECT_EQ(record.settings.cpus, "0-1");
    EXPECT_EQ(record.plannedSeconds, 60);
    // 1.7e9 falls in November 2023, so the start has to be Unix time and not seconds counted from
    // the soak's beginning.
    EXPECT_GT(record.startedUnixSeconds, 1.7e9);

    EXPECT_EQ(mShown.starting, "Extended Instructions (NEON)");
    EXPECT_EQ(mShown.runs, (std::vector<size_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(mShown.samples[0], 8u) << "each run's line has the samples of its span";
    // The running row shows the run and the last run's share of the first.
    std::vector<std::string> rows = fake::recorder().runningTexts;
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0], "Run 1");
    EXPECT_EQ(rows[1], "Run 2");
    EXPECT_EQ(rows[2], "Run 3, 92% of first");
    // Run 3 delivered nothing, so the row shows a dash and not 0%.
    EXPECT_EQ(rows[3], "Run 4, - of first");
    RunSession& session = fake::Session();
    EXPECT_EQ(session.TestStatus[CPU_TEST_SIMD], TEST_COMPLETE);
    EXPECT_EQ(session.Log().RunsOf(CPU_TEST_SIMD).size(), 1u) << "only the latest run stays in the log";
    // The screen's row ends with the sustained figure: the median of runs 7 to 9.
    EXPECT_EQ(mRecord.mTestResults[CPU_TEST_SIMD], 100);
}

TEST_F(SoakRunTest, AStopEndsItAfterTheCurrentRunAndMakesItPartial) {
    // The stop depends on what the display has been told, so it turns true once the third run is
    // done: 3 runs of 7 s end at 21, while the plan stays at 10 x 60 s.
    SoakRecord record = Soak(10, [this] { return mShown.runs.size() >= 3; });
    EXPECT_EQ(record.runs.size(), 3u);
    EXPECT_TRUE(record.partial);
    EXPECT_EQ(record.endedSeconds, 21);
    EXPECT_EQ(record.plannedSeconds, 600);

    // SetUp clears the recorder but not mShown, which needs its own reset. Without both, the rows
    // and runs of the first soak would still be there for the second.
    SetUp();
    mShown = Shown();
    record = Soak(10, [] { return true; });
    EXPECT_TRUE(record.runs.empty());
    EXPECT_TRUE(record.partial);
    EXPECT_TRUE(fake::recorder().runningTexts.empty());
}

// CPUs 0 and 1 are little, 2 and 3 are big.
MachineProcessors TwoKindsOfTwo() {
    MachineProcessors machine;
    for (int cpu = 0; cpu < 4; cpu++) {
        ProcessorIdentity identity;
        identity.cpu = cpu;
        machine.description.processors.push_back(identity);
    }
    ProcessorKind big, little;
    big.cpus = {2, 3};
    little.cpus = {0, 1};
    machine.kinds = {big, little};
    return machine;
}

TEST(SoakSampler, GoesWhereNoWorkerRunsOfTheWorkersKind) {
    MachineProcessors machine = TwoKindsOfTwo();
    EXPECT_EQ(SamplerCpu(machine, {}), std::nullopt) << "workers anywhere";
    EXPECT_EQ(SamplerCpu(machine, {0, 1, 2, 3}), std::nullopt);
    EXPECT_EQ(SamplerCpu(machine, {2}), 3) << "the other big core";
    EXPECT_EQ(SamplerCpu(machine, {2, 3}), 0) << "no big core left: any other";
    // With CPU 1 barred, worker 0 has no usable neighbour of its kind, so the choice moves on to
    // the first big core.
    machine.description.processors[1].allowed = false;
    EXPECT_EQ(SamplerCpu(machine, {0}), 2) << "not one this process may not use";
}

}  // namespace
