#pragma once
// The one sequence every multi-worker test runs (the processor tests, the
// database test, the threaded memory test): reset the hand-over rows, start
// the workers, wait until every one is ready, let them settle, raise the
// start flag, sleep through the duration, wait until every one has posted,
// and sum what they posted. A test supplies only its workers' body and how
// that body posts its result. The bodies spin at the start line themselves
// (WaitForCommonStart) and keep their own clock readings: the coordinator
// sleeps, or naps a millisecond between looks, and never disturbs them.

#include <cstdint>

#include "workers/RunContext.h"
#include "workers/WorkerLauncher.h"

// How a worker's result announces itself.
enum class CompletionSignal {
    CompleteFlag,  // PostRate: dRes[i], then bProcessComplete[i]
    PositiveRate,  // dRes[i] > 0 is itself the signal (one indivisible store)
};

// What a worker that ends without posting means for the run.
enum class LostWorkerRule {
    VoidsTheRun,   // the run delivers nothing
    CountsAsZero,  // it adds 0; the others are still summed
};

struct CoordinatedRun {
    CoordinatedRun(int workerCount, int duration, CompletionSignal signal, LostWorkerRule rule)
        : workers(workerCount), durationSeconds(duration), completion(signal), lostWorker(rule) {}

    int workers;
    int durationSeconds;
    CompletionSignal completion;
    LostWorkerRule lostWorker;
    int64_t settleNs = 0;             // between "all ready" and the start
    bool readyDeadline = false;       // the wait for readiness also ends after ten durations
    bool completionDeadline = false;  // the wait for results ends ten durations after the sleep
    RunContext context;               // who watches the span, where departures go
};

enum class RunOutcome {
    Completed,   // every worker posted, or was counted as zero
    NotStarted,  // a worker could not be created, or the run was abandoned (bExitAll)
    WorkerLost,  // a worker ended without posting, and that voids the run
    TimedOut,    // a deadline passed first
};

struct RunReport {
    RunOutcome outcome = RunOutcome::NotStarted;
    double sum = 0;       // the posted rates added in index order; 0 unless Completed
    int workers = 0;      // workers the run had, within the table's rows
    int lostWorkers = 0;  // workers that ended without posting
    int firstLostWorker = -1;
    int64_t startNs = 0;  // when the start flag was raised (0: never)
    int64_t endNs = 0;    // when the run was over for the coordinator
};

// Watches runs from the coordinating thread: the watcher of a run's context
// (RunContext.h) sees every coordinated run of that test run. DuringRun takes the place of
// the sleep through the duration and must return at untilNs.
class RunWatcher {
public:
    virtual ~RunWatcher() = default;
    virtual void Released(WorkerLauncher& launcher, int workers, int64_t startNs);
    virtual void DuringRun(int64_t untilNs);
    virtual void Finished(const RunReport& report);
};

// A run has one table row per worker and no more; fewer is a departure.
int ClampToTableRows(int workers, DepartureList* departures = nullptr);

RunReport CoordinateRun(const CoordinatedRun& run, WorkerLauncher& launcher, const WorkerLauncher::Body& body);
