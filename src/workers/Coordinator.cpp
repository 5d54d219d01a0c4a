#include "workers/Coordinator.h"

#include <string>
#include <vector>

#include "timing/PerformanceTimer.h"
#include "workers/HandOver.h"

namespace {

// The coordinator naps between looks instead of spinning: workers that
// overrun their end time (a batch, a sieve pass, a scene) must not share
// their processors with it, or their rates drop. A millisecond is far below
// any test's resolution.
const int64_t POLL_INTERVAL_NS = 1000000;
// Deadlines are this many test durations long.
const int64_t DEADLINE_DURATIONS = 10;

RunWatcher plainSleep;

// The run's watcher, or plain sleeping.
RunWatcher& WatcherOf(const CoordinatedRun& run) {
    return run.context.watcher != nullptr ? *run.context.watcher : plainSleep;
}

bool IsReady(int i) { return ReadFlag(mTable->bProcessReady[i]); }

bool HasPosted(CompletionSignal completion, int i) {
    if (completion == CompletionSignal::CompleteFlag) return ReadFlag(mTable->bProcessComplete[i]);
    return ReadRate(mTable->dRes[i]) > 0;
}

int64_t DeadlineAfter(int64_t now, int durationSeconds) {
    int64_t seconds = durationSeconds > 0 ? durationSeconds : 1;
    return now + seconds * DEADLINE_DURATIONS * NSEC_PER_SEC;
}

class RunInProgress {
public:
    RunInProgress(const CoordinatedRun& run, WorkerLauncher& launcher, int workers)
        : mRun(run), mLauncher(launcher), mWatcher(WatcherOf(run)), mLost(workers, false) {
        mReport.workers = workers;
    }

    RunReport Run(const WorkerLauncher::Body& body) {
        ResetHandOver(mReport.workers);
        bool started = mLauncher.Start(mReport.workers, body);
        if (!started) Note(Departure::NotStarted, "a worker could not be started");
        int64_t readyBy = mRun.readyDeadline ? DeadlineAfter(getTimeNSec(), mRun.durationSeconds) : 0;
        if (!started || !WaitUntilAll(&RunInProgress::IsReadyOrDone, readyBy, true)) return End();

        if (mRun.settleNs > 0) SleepFully(mRun.settleNs);
        SetFlag(mTable->bStart, true);
        mReport.startNs = getTimeNSec();
        mWatcher.Released(mLauncher, mReport.workers, mReport.startNs);
        mWatcher.DuringRun(mReport.startNs + mRun.durationSeconds * NSEC_PER_SEC);

        int64_t postedBy = mRun.completionDeadline ? DeadlineAfter(getTimeNSec(), mRun.durationSeconds) : 0;
        if (!WaitUntilAll(&RunInProgress::IsDone, postedBy, false)) return End();
        mReport.outcome = RunOutcome::Completed;
        for (int i = 0; i < mReport.workers; i++) {
            if (!mLost[i]) mReport.sum += ReadRate(mTable->dRes[i]);
        }
        return End();
    }

private:
    void Note(Departure kind, const std::string& detail) { NoteDeparture(mRun.context.departures, kind, detail); }

    bool IsDone(int i) { return mLost[i] || HasPosted(mRun.completion, i); }
    // A worker that gave up before its start (no buffer, no data) may post
    // before it is ever ready.
    bool IsReadyOrDone(int i) { return IsReady(i) || IsDone(i); }

    // Polls until done(i) holds for every worker. A worker found ended
    // without it is lost: that voids the run or counts as done. False, with
    // the outcome set, when the run cannot go on.
    bool WaitUntilAll(bool (RunInProgress::*done)(int), int64_t deadlineNs, bool watchExitAll) {
        while (true) {
            if (watchExitAll && ReadFlag(mTable->bExitAll)) return Fail(RunOutcome::NotStarted);
            bool allDone = true;
            for (int i = 0; i < mReport.workers && allDone; i++) allDone = (this->*done)(i);
            if (allDone) return true;
            if (deadlineNs != 0 && deadlineNs < getTimeNSec()) return Fail(RunOutcome::TimedOut);
            for (int i = 0; i < mReport.workers; i++) {
                // Asked after the end is known: a worker that posted and then
                // ended is not lost.
                if (!mLauncher.HasEnded(i) || (this->*done)(i)) continue;
                if (!MarkLost(i)) return Fail(RunOutcome::WorkerLost);
            }
            SleepFully(POLL_INTERVAL_NS);
        }
    }

    // False when the loss voids the run.
    bool MarkLost(int i) {
        mLost[i] = true;
        mReport.lostWorkers++;
        if (mReport.firstLostWorker < 0) mReport.firstLostWorker = i;
        Logger("Worker " + std::to_string(i) + " ended without a result");
        Note(Departure::WorkerLost, "worker " + std::to_string(i) + " ended without a result");
        return mRun.lostWorker == LostWorkerRule::CountsAsZero;
    }

    bool Fail(RunOutcome outcome) {
        mReport.outcome = outcome;
        if (outcome == RunOutcome::TimedOut) {
            Note(Departure::TimedOut,
                 "the workers did not finish within " + std::to_string(DEADLINE_DURATIONS) + " times the duration");
        }
        return false;
    }

    // Workers of a run that will not be collected are ended at once: a
    // straggler must never write into rows a later run has reset.
    RunReport End() {
        if (mReport.outcome == RunOutcome::Completed) {
            mLauncher.Collect();
        } else {
            mLauncher.Stop();
        }
        for (const std::string& report : mLauncher.TakeReports()) {
            Note(Departure::WorkloadFailed, "a worker reported: " + report);
        }
        mReport.endNs = getTimeNSec();
        mWatcher.Finished(mReport);
        return mReport;
    }

    const CoordinatedRun& mRun;
    WorkerLauncher& mLauncher;
    RunWatcher& mWatcher;
    std::vector<bool> mLost;
    RunReport mReport;
};

}  // namespace

void RunWatcher::Released(WorkerLauncher&, int, int64_t) {}

void RunWatcher::DuringRun(int64_t untilNs) {
    int64_t now = getTimeNSec();
    if (untilNs > now) SleepFully(untilNs - now);
}

void RunWatcher::Finished(const RunReport&) {}

int ClampToTableRows(int workers, DepartureList* departures) {
    if (workers <= MAX_TEST_WORKERS) return workers;
    NoteDeparture(departures, Departure::FewerWorkers, std::to_string(workers) + " workers asked for, " +
                                               std::to_string(MAX_TEST_WORKERS) + " ran (one per table row)");
    Logger(std::to_string(workers) + " workers asked for, the table has " + std::to_string(MAX_TEST_WORKERS) +
           " rows; running " + std::to_string(MAX_TEST_WORKERS));
    return MAX_TEST_WORKERS;
}

RunReport CoordinateRun(const CoordinatedRun& run, WorkerLauncher& launcher, const WorkerLauncher::Body& body) {
    int workers = ClampToTableRows(run.workers < 0 ? 0 : run.workers, run.context.departures);
    return RunInProgress(run, launcher, workers).Run(body);
}
