// The probes of a sequence with stand-in probes on recorded machines (the
// kinds, the speed check's first readings, one probe between two runs, the
// memory read from one processor of each kind), and the recorder following
// real workers, threads and this process: confined to one processor, moved
// from one processor to another during the span.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "probes/EvidenceRecorder.h"
#include "probes/SequenceProbes.h"
#include "evidence/Verdicts.h"
#include "results/Baseline.h"
#include "support/ChildProcesses.h"
#include "support/ScratchDirectory.h"
#include "sysinfo/Affinity.h"
#include "timing/PerformanceTimer.h"
#include "workers/HandOver.h"
#include "workers/RunContext.h"
#include "workers/WorkerProcesses.h"
#include "workers/WorkerThreads.h"

namespace {

ProcessorSources Machine(const std::string& name) {
    return {std::string(OMBRIX_FIXTURES) + "/sysinfo/kinds/" + name, [] {
                AllowedCpus allowed;
                for (int cpu = 0; cpu < 8; cpu++) allowed.cpus.push_back(cpu);
                return allowed;
            }};
}

// Stand-in probes answering from tables the test changes, counting the calls.
struct FakeProbes {
    std::map<int, double> speeds;  // Mop/s by processor; a processor not here fails
    double readMBps = 10000;
    std::vector<int> processorCalls;
    std::vector<int> memoryCalls;

    SpeedProbes Probes() {
        return {[this](int cpu) {
                    processorCalls.push_back(cpu);
                    ProcessorSpeed speed;
                    speed.cpu = cpu;
                    auto found = speeds.find(cpu);
                    if (found == speeds.end()) {
                        speed.problem = "the probe on processor " + std::to_string(cpu) + ": refused";
                    } else {
                        speed.medianMops = found->second;
                    }
                    return speed;
                },
                [this](int cpu) {
                    memoryCalls.push_back(cpu);
                    MemorySpeed speed;
                    speed.cpu = cpu;
                    speed.medianReadMBps = readMBps;
                    speed.medianNsPerLoad = 100;
                    return speed;
                }};
    }
};

std::vector<double> Values(const std::vector<ProbeReading>& readings) {
    std::vector<double> values;
    for (const ProbeReading& reading : readings) values.push_back(reading.value.value_or(-1));
    return values;
}

TEST(SequenceProbes, TheStartGroupsTheKindsAndEachLaterReadingIsSetBesideTheFirst) {
    FakeProbes fake;
    fake.speeds = {{0, 3159}, {1, 3954}};
    SequenceProbes probes(fake.Probes(), Machine("x86-vm-epyc"));
    probes.StartSequence();
    EXPECT_EQ(fake.processorCalls, (std::vector<int>{0, 1}));
    EXPECT_EQ(probes.Machine().Line(), "1× AMD EPYC (class 1 of 2) + 1× AMD EPYC (class 2 of 2, 80% speed)");
    EXPECT_EQ(probes.Machine().Place(0).kindName, "AMD EPYC, class 2 of 2");
    EXPECT_EQ(probes.Machine().Place(1).kind, 0);
    EXPECT_EQ(probes.Machine().Place(7).kind, -1);

    // The start's readings stand for the first run's: no probe of its own.
    std::vector<ProbeReading> before = probes.Before(ProbeKind::Processor, {0, 1});
    EXPECT_EQ(fake.processorCalls.size(), 2u);
    EXPECT_EQ(Values(before), (std::vector<double>{3159, 3954}));
    EXPECT_TRUE(before[0].shared && before[1].shared);

    fake.speeds[1] = 3954 * 0.8;
    std::vector<ProbeReading> after = probes.After(ProbeKind::Processor, {0, 1});
    EXPECT_EQ(fake.processorCalls.size(), 4u);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_FALSE(after[1].shared);
    EXPECT_EQ(after[1].startValue, 3954);
    EXPECT_NEAR(*after[1].SlowerPercent(), 20, 1e-9);
    EXPECT_NEAR(*after[0].SlowerPercent(), 0, 1e-9);

    // The reading after one run is the one before the next, here for one
    // processor of the two.
    EXPECT_EQ(Values(probes.Before(ProbeKind::Processor, {1})), (std::vector<double>{3954 * 0.8}));
    EXPECT_EQ(fake.processorCalls.size(), 4u);
    EXPECT_EQ(probes.ProbesRun(), 2);

    // Two speed classes of one model share their memory: read from one of them.
    probes.Before(ProbeKind::Memory, {0, 1});
    EXPECT_EQ(fake.memoryCalls, std::vector<int>{0});

    // A new sequence starts the comparison anew.
    probes.StartSequence();
    EXPECT_EQ(probes.Machine().Line(), "2× AMD EPYC");
    EXPECT_EQ(probes.After(ProbeKind::Processor, {1})[0].startValue, 3954 * 0.8);
}

TEST(SequenceProbes, MemoryIsReadFromTheFirstProcessorOfEachModelAndAFailedFirstProbeIsNoStart) {
    FakeProbes fake;
    fake.speeds = {{0, 100}, {1, 100}, {2, 100}, {3, 100}, {4, 300}};  // processor 5 refuses
    SequenceProbes probes(fake.Probes(), Machine("rk3399"));
    probes.StartSequence();
    // A processor its probe could not measure stands apart from its measured siblings.
    EXPECT_EQ(probes.Machine().Line(),
              "1× Cortex-A72 1800 MHz (class 1 of 2) + 1× Cortex-A72 1800 MHz (class 2 of 2, not measured) + "
              "4× Cortex-A53 1416 MHz");
    EXPECT_EQ(probes.Machine().speeds[5].problem, "the probe on processor 5: refused");

    std::vector<ProbeReading> memory = probes.Before(ProbeKind::Memory, {0, 1, 2, 3, 4});
    EXPECT_EQ(fake.memoryCalls, (std::vector<int>{0, 4}));
    ASSERT_EQ(memory.size(), 4u);  // reads and loads of each
    EXPECT_EQ(memory[0].measure, ProbeMeasure::MemoryRead);
    EXPECT_EQ(memory[1].measure, ProbeMeasure::MemoryLoad);
    fake.readMBps = 8000;
    EXPECT_NEAR(*probes.After(ProbeKind::Memory, {4})[0].SlowerPercent(), 20, 1e-9);

    std::vector<ProbeReading> refused = probes.After(ProbeKind::Processor, {5});
    EXPECT_EQ(refused[0].problem, "the probe on processor 5: refused");
    EXPECT_FALSE(refused[0].startValue);
    fake.speeds[5] = 280;
    EXPECT_EQ(probes.After(ProbeKind::Processor, {5})[0].startValue, 280);
    fake.speeds[5] = 140;
    EXPECT_NEAR(*probes.After(ProbeKind::Processor, {5})[0].SlowerPercent(), 50, 1e-9);
}

TEST(SequenceProbes, AStartProbesTheProcessorsItWasGivenOnly) {
    FakeProbes fake;
    fake.speeds = {{0, 100}, {1, 100}};
    SequenceProbes probes(fake.Probes(), Machine("x86-vm-epyc"));
    probes.ProbeAtStart({1});
    probes.StartSequence();
    EXPECT_EQ(fake.processorCalls, std::vector<int>{1});
    EXPECT_EQ(probes.Machine().Line(), "1× AMD EPYC (class 1 of 2) + 1× AMD EPYC (class 2 of 2, not measured)");
}

// ---- The recorder following real workers ----

CpuNumbers Allowed() { return QueryAllowedCpus().cpus; }

// Spins until two seconds after the start, then posts.
void SpinTwoSeconds(int i) {
    if (WaitForCommonStart(i) != StartSignal::Started) return;
    int64_t until = getTimeNSec() + 2 * NSEC_PER_SEC;
    while (getTimeNSec() < until) {}
    PostRate(i, 1.0);
}

class FollowedRuns : public ::testing::Test {
protected:
    void SetUp() override {
        mAllowed = Allowed();
        if (mAllowed.size() < 2) GTEST_SKIP() << "needs two processors";
        // The first processor one class, every other one the next: this
        // machine's processors are of one model.
        for (int cpu : mAllowed) mFake.speeds[cpu] = cpu == mAllowed[0] ? 100 : 60;
        mProbes.reset(new SequenceProbes(mFake.Probes(), LiveProcessorSources()));
        mProbes->StartSequence();
        mRecorder.UseSequenceProbes(mProbes.get());
    }
    void TearDown() override {
        ConfineToCpus(mAllowed);
        EXPECT_TRUE(NoChildrenLeft());
    }

    RunEvidence Coordinate(WorkerLauncher& launcher, int workers, int test = 0) {
        mRecorder.BeginRun(test, 1, ProbeKind::Processor);
        CoordinatedRun run(workers, 2, CompletionSignal::CompleteFlag, LostWorkerRule::VoidsTheRun);
        run.context.watcher = &mRecorder;
        CoordinateRun(run, launcher, SpinTwoSeconds);
        return mRecorder.EndRun(1, {});
    }

    Baseline mRecord;
    ScratchWorkingDirectory mScratch;
    CpuNumbers mAllowed;
    FakeProbes mFake;
    std::unique_ptr<SequenceProbes> mProbes;
    EvidenceRecorder mRecorder;
};

TEST_F(FollowedRuns, WorkersConfinedToOneProcessorAreSeenOnlyThere) {
    int only = mAllowed.back();
    ASSERT_EQ(ConfineToCpus({only}), "");
    WorkerProcesses workers;
    RunEvidence run = Coordinate(workers, 2);
    ASSERT_EQ(run.placement.size(), 2u);
    for (const PlacementEvidence& placement : run.placement) {
        SCOPED_TRACE(placement.who);
        EXPECT_GE(placement.readings, run.samples);
        ASSERT_EQ(placement.processors.size(), 1u);
        EXPECT_EQ(placement.processors[0].cpu, only);
        EXPECT_EQ(placement.processors[0].kindName, mProbes->Machine().Place(only).kindName);
        EXPECT_EQ(placement.startCpu, only);
        EXPECT_EQ(placement.endCpu, only);
    }
    EXPECT_EQ(run.placement[0].who, "worker 0");
    // The speed check looked at the one processor the run could use.
    ASSERT_EQ(run.speedCheck.after.size(), 1u);
    EXPECT_EQ(run.speedCheck.after[0].cpu, only);
    // Two workers on one processor get half of it each at best.
    EXPECT_EQ(run.fairSharePercent, 50);
    std::vector<Verdict> verdicts = JudgeRun(run).verdicts;
    EXPECT_EQ(std::count(verdicts.begin(), verdicts.end(), Verdict::Mixed), 0);
}

TEST_F(FollowedRuns, AWorkerMovedDuringItsSpanIsSeenOnBothProcessorsAndJudgedMixed) {
    int first = mAllowed[0], second = mAllowed[1];
    std::atomic<bool> moved{false};
    std::thread mover([&] {
        pid_t worker = -1;
        for (int tries = 0; tries < 5000 && worker < 0; tries++) {
            worker = FindChild();
            if (worker < 0) usleep(1000);
        }
        if (worker < 0) return;
        ConfineToCpus({first}, worker);
        usleep(800000);
        moved = ConfineToCpus({second}, worker).empty();
    });
    WorkerProcesses workers;
    RunEvidence run = Coordinate(workers, 1);
    mover.join();
    ASSERT_TRUE(moved);
    ASSERT_EQ(run.placement.size(), 1u);
    const PlacementEvidence& placement = run.placement[0];
    ASSERT_EQ(placement.processors.size(), 2u) << placement.readings << " readings";
    EXPECT_EQ(placement.processors[0].cpu, first);
    EXPECT_EQ(placement.processors[1].cpu, second);
    EXPECT_EQ(placement.endCpu, second);
    EXPECT_GE(placement.migrations, 1u);
    // Others' load on a busy machine may add "noisy"; the placement is judged alone.
    Judgement judged = JudgeRun(run);
    EXPECT_NE(std::find(judged.verdicts.begin(), judged.verdicts.end(), Verdict::Mixed), judged.verdicts.end());
    std::string reason = "worker 0 ran on cpu" + std::to_string(first) + " (" +
                         mProbes->Machine().Place(first).kindName + ") and cpu" + std::to_string(second) + " (" +
                         mProbes->Machine().Place(second).kindName + "): it moved between kinds during the run";
    EXPECT_NE(std::find(judged.reasons.begin(), judged.reasons.end(), reason), judged.reasons.end())
        << ::testing::PrintToString(judged.reasons);
}

TEST_F(FollowedRuns, ThreadsAndThisProcessAreFollowedToo) {
    WorkerThreads threads;
    RunEvidence run = Coordinate(threads, 2, 15);
    ASSERT_EQ(run.placement.size(), 2u);
    EXPECT_EQ(run.placement[1].who, "thread 1");
    for (const PlacementEvidence& placement : run.placement) {
        EXPECT_GE(placement.readings, 2);
        EXPECT_FALSE(placement.processors.empty());
    }

    mRecorder.BeginRun(10, 1, ProbeKind::Memory);
    RunEvidence inProcess = mRecorder.EndRun(1, {});
    ASSERT_EQ(inProcess.placement.size(), 1u);
    EXPECT_EQ(inProcess.placement[0].who, "this process");
    EXPECT_EQ(inProcess.placement[0].readings, 2);
    EXPECT_FALSE(inProcess.speedCheck.before.empty());
    EXPECT_EQ(inProcess.speedCheck.before[0].measure, ProbeMeasure::MemoryRead);
}

}  // namespace
