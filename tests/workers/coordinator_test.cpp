// The coordinator with real forked processes and real threads: the same
// sequence, the two completion signals and the two rules for a lost worker,
// deadlines, and nothing left behind.

#include "workers/Coordinator.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <system_error>

#include "results/Baseline.h"
#include "support/ChildProcesses.h"
#include "support/ScratchDirectory.h"
#include "timing/PerformanceTimer.h"
#include "workers/HandOver.h"
#include "workers/RunContext.h"
#include "workers/WorkerProcesses.h"
#include "workers/WorkerThreads.h"

namespace {

// Bodies: each waits at the start line as every real one does.
void PostIndexTimesTen(int i) {
    // The rate is posted only on Started: workers 0, 1 and 2 give 10, 20 and 30.
    if (WaitForCommonStart(i) == StartSignal::Started) PostRate(i, 10.0 * (i + 1));
}
void StoreIndexTimesTen(int i) {
    // Writes just the rate into the worker's row. The + 1 keeps worker 0 above zero, which the
    // PositiveRate case needs, as a rate of 0 would not count as positive.
    if (WaitForCommonStart(i) == StartSignal::Started) StoreRate(mTable->dRes[i], 10.0 * (i + 1));
}
void SecondEndsWithoutPosting(int i) {
    if (WaitForCommonStart(i) != StartSignal::Started) return;
    if (i == 1) return;
    PostRate(i, 10.0 * (i + 1));
}
void SecondDiesBeforeReady(int i) {
    // SIGKILL cannot be caught, so worker 1 ends here without reaching the start line. It ends the
    // whole process, so this body is fit for forked workers and not for threads.
    if (i == 1) raise(SIGKILL);
    PostIndexTimesTen(i);
}
void HangsAfterStart(int i) {
    // The result is ignored: the body hangs however the wait ends, and pause() sits in a loop
    // because it returns after a handled signal. It takes something from outside, such as a kill,
    // to end it.
    WaitForCommonStart(i);
    for (;;) pause();
}
void HangsBeforeReady(int) {
    for (;;) pause();
}

CoordinatedRun RunOf(int workers, CompletionSignal completion, LostWorkerRule rule) {
    return CoordinatedRun(workers, 0, completion, rule);
}

// TearDown runs after the locals of the test body are destroyed, so a launcher declared there has
// already had its destructor run when the check for children is made.
class Coordinator : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(NoChildrenLeft()); }
    Baseline mRecord;  // maps the shared table
    ScratchWorkingDirectory mScratch;
};

TEST_F(Coordinator, SumsWhatEveryWorkerPostedWithEitherSignalAndEitherLauncher) {
    struct Case {
        const char* name;
        CompletionSignal completion;
        void (*body)(int);
        bool threads;
    };
    const Case cases[] = {
        {"processes, flag", CompletionSignal::CompleteFlag, PostIndexTimesTen, false},
        {"processes, rate", CompletionSignal::PositiveRate, StoreIndexTimesTen, false},
        {"threads, flag", CompletionSignal::CompleteFlag, PostIndexTimesTen, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<WorkerLauncher> launcher;
        if (c.threads) {
            launcher.reset(new WorkerThreads());
        } else {
            launcher.reset(new WorkerProcesses());
        }
        RunReport report = CoordinateRun(RunOf(3, c.completion, LostWorkerRule::VoidsTheRun), *launcher, c.body);
        EXPECT_EQ(report.outcome, RunOutcome::Completed);
        EXPECT_EQ(report.sum, 10.0 + 20.0 + 30.0);
        EXPECT_EQ(report.workers, 3);
        EXPECT_GT(report.startNs, 0);
        EXPECT_TRUE(ReadFlag(mTable->bStart));
    }
}

TEST_F(Coordinator, AWorkerEndingWithoutAResultVoidsTheRunOrCountsAsZero) {
    {
        WorkerProcesses workers;
        RunReport report = CoordinateRun(RunOf(3, CompletionSignal::CompleteFlag, LostWorkerRule::VoidsTheRun), workers,
                                         SecondEndsWithoutPosting);
        EXPECT_EQ(report.outcome, RunOutcome::WorkerLost);
        EXPECT_EQ(report.sum, 0.0);
        // This is an index, while lostWorkers below is a count; both are 1 here.
        EXPECT_EQ(report.firstLostWorker, 1);
    }
    {
        WorkerProcesses workers;
        RunReport report = CoordinateRun(RunOf(3, CompletionSignal::CompleteFlag, LostWorkerRule::CountsAsZero),
                                         workers, SecondEndsWithoutPosting);
        EXPECT_EQ(report.outcome, RunOutcome::Completed);
        EXPECT_EQ(report.sum, 10.0 + 30.0);
        EXPECT_EQ(report.lostWorkers, 1);
    }
    EXPECT_NE(LogText().find("Worker 1 ended without a result"), std::string::npos) << LogText();
}

TEST_F(Coordinator, AWorkerDeadBeforeItIsReadyIsNoticedWithoutStarting) {
    WorkerProcesses workers;
    RunReport report = CoordinateRun(RunOf(3, CompletionSignal::CompleteFlag, LostWorkerRule::VoidsTheRun), workers,
                                     SecondDiesBeforeReady);
    EXPECT_EQ(report.outcome, RunOutcome::WorkerLost);
    EXPECT_FALSE(ReadFlag(mTable->bStart));
}

TEST_F(Coordinator, BothWaitsEndAtTheirDeadlineAndTheWorkersAreKilled) {
    struct Case {
        const char* name;
        void (*body)(int);
        bool readyDeadline;
        bool completionDeadline;
        bool started;
    };
    const Case cases[] = {
        {"stuck before ready", HangsBeforeReady, true, false, false},
        {"stuck after start", HangsAfterStart, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // CountsAsZero is the lenient rule, and a timeout is still reported as TimedOut, not as a
        // completed run with two zeros.
        CoordinatedRun run = RunOf(2, CompletionSignal::PositiveRate, LostWorkerRule::CountsAsZero);
        run.readyDeadline = c.readyDeadline;
        run.completionDeadline = c.completionDeadline;
        WorkerProcesses workers;
        RunReport report = CoordinateRun(run, workers, c.body);
        EXPECT_EQ(report.outcome, RunOutcome::TimedOut);
        EXPECT_EQ(report.sum, 0.0);
        EXPECT_EQ(ReadFlag(mTable->bStart), c.started);
        // Checked while the launcher is still in scope, so CoordinateRun itself must have killed
        // and collected the workers. TearDown would come too late to show this, as the launcher's
        // destructor also reaps.
        EXPECT_TRUE(NoChildrenLeft());
    }
}

TEST_F(Coordinator, AWorkerThatCannotBeCreatedAbandonsTheRunAndTheOthersAreCollected) {
    ResetForkCalls();
    WorkerProcesses workers(FailSecondFork);
    RunReport report = CoordinateRun(RunOf(3, CompletionSignal::CompleteFlag, LostWorkerRule::VoidsTheRun), workers,
                                     PostIndexTimesTen);
    EXPECT_EQ(report.outcome, RunOutcome::NotStarted);
    EXPECT_EQ(workers.Started(), 2);  // the loop goes on after the failure
    // The run is called off through bExitAll and bStart stays down, so the two started workers are
    // not told to begin work.
    EXPECT_TRUE(ReadFlag(mTable->bExitAll));
    EXPECT_FALSE(ReadFlag(mTable->bStart));
}

// Throws std::system_error, as std::thread does when no thread can be started. The choice goes by
// index and not by a call count, so nothing needs a reset.
std::thread FailSecondThread(int index, std::function<void()> run) {
    if (index == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return WorkerThreads::StartThread(index, std::move(run));
}

TEST_F(Coordinator, AThreadThatCannotBeStartedAbandonsTheRunAfterJoiningTheOthers) {
    // Declared before the launcher so that it is destroyed after it; the threads hold a reference
    // to this counter.
    std::atomic<int> finished{0};
    WorkerThreads threads(FailSecondThread);
    RunReport report = CoordinateRun(RunOf(3, CompletionSignal::CompleteFlag, LostWorkerRule::CountsAsZero), threads,
                                     [&finished](int i) {
                                         WaitForCommonStart(i);
                                         finished++;
                                     });
    EXPECT_EQ(report.outcome, RunOutcome::NotStarted);
    // Two of the three threads existed, and both had passed the wait by the time CoordinateRun
    // returned; without the join this could read 0 or 1.
    EXPECT_EQ(finished.load(), 2);
}

TEST_F(Coordinator, MoreWorkersThanTableRowsRunAsManyAsThereAreRows) {
    EXPECT_EQ(ClampToTableRows(MAX_TEST_WORKERS), MAX_TEST_WORKERS);
    EXPECT_EQ(ClampToTableRows(MAX_TEST_WORKERS + 44), MAX_TEST_WORKERS);
    // The text has the numbers written out: 256 rows, and 256 + 44 = 300 asked for. Changing
    // MAX_TEST_WORKERS means changing this string too.
    EXPECT_NE(LogText().find("300 workers asked for, the table has 256 rows; running 256"), std::string::npos);
}

// Records what it is shown, and sleeps like the plain watcher.
class RecordingWatcher : public RunWatcher {
public:
    void Released(WorkerLauncher&, int workers, int64_t startNs) override {
        releasedWorkers = workers;
        releasedAt = startNs;
    }
    void DuringRun(int64_t untilNs) override {
        runUntil = untilNs;
        // The base class does the waiting; without this call the run could end before untilNs and
        // the check on endNs could fail.
        RunWatcher::DuringRun(untilNs);
    }
    void Finished(const RunReport& report) override { finishedOutcome = report.outcome; }
    int releasedWorkers = -1;
    int64_t releasedAt = 0;
    int64_t runUntil = 0;
    RunOutcome finishedOutcome = RunOutcome::NotStarted;
};

TEST_F(Coordinator, AWatcherSeesTheReleaseTheSpanAndTheEnd) {
    RecordingWatcher watcher;
    CoordinatedRun run = RunOf(2, CompletionSignal::CompleteFlag, LostWorkerRule::VoidsTheRun);
    run.durationSeconds = 1;
    run.context.watcher = &watcher;
    WorkerProcesses workers;
    RunReport report = CoordinateRun(run, workers, PostIndexTimesTen);
    EXPECT_EQ(watcher.releasedWorkers, 2);
    EXPECT_EQ(watcher.releasedAt, report.startNs);
    EXPECT_EQ(watcher.runUntil, report.startNs + NSEC_PER_SEC);
    EXPECT_EQ(watcher.finishedOutcome, RunOutcome::Completed);
    // The workers post at once, but the run still lasts its whole second: with startNs at 5 s,
    // endNs is 6 s or later.
    EXPECT_GE(report.endNs, watcher.runUntil);
}

// A worker process whose coordinator has gone leaves the start line instead
// of spinning for ever.
TEST_F(Coordinator, AWorkerLeavesTheStartLineWhenItsCoordinatorIsGone) {
    ResetHandOver(1);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    pid_t middle = fork();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
        // The middle process coordinates one worker, then ends at once.
        SetCoordinatorProcess(getpid());
        // The coordinator's pid is set before this fork so that the worker inherits it. The worker
        // is a grandchild of the test, which cannot wait for it, so its answer comes back through
        // the pipe.
        if (fork() == 0) {
            StartSignal signal = WaitForCommonStart(0);
            char outcome = signal == StartSignal::CoordinatorGone ? 'g' : 'x';
            if (write(pipeEnds[1], &outcome, 1) != 1) _exit(1);
            _exit(0);
        }
        _exit(0);
    }
    // With the test's own write end closed, read returns 0 if the orphan dies without writing,
    // where it would otherwise block for ever.
    close(pipeEnds[1]);
    waitpid(middle, nullptr, 0);
    char outcome = 0;
    ASSERT_EQ(read(pipeEnds[0], &outcome, 1), 1);  // blocks until the orphan has left its wait
    close(pipeEnds[0]);
    EXPECT_EQ(outcome, 'g');
}

}  // namespace
