#pragma once
// The one fork / ready / start / collect mechanism for tests that run in
// worker processes. Each worker runs a body in the forked child and ends with
// _exit(0); the coordinator polls predicates over the shared table while it
// watches the workers' pids, and never leaves a worker behind.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <vector>

enum class WaitResult { AllDone, ExitAll, WorkerDied, TimedOut };

class WorkerProcesses {
public:
    using Body = std::function<void(int workerIndex)>;
    using ForkFunction = pid_t (*)();

    // The fork function is a seam for tests that make process creation fail.
    explicit WorkerProcesses(ForkFunction forkFunction = nullptr);
    // Kills and reaps whatever is still running.
    ~WorkerProcesses();
    WorkerProcesses(const WorkerProcesses&) = delete;
    WorkerProcesses& operator=(const WorkerProcesses&) = delete;

    // Forks `count` workers, each running body(i). A fork that fails raises
    // bExitAll and the remaining forks are still attempted, so every worker
    // already running sees the abandon signal. False when any fork failed.
    bool Start(int count, const Body& body);

    // Polls, a millisecond apart, until done(i) holds for every started
    // worker. Ends early when bExitAll is raised (if watchExitAll), when a
    // worker has exited without done(i) (crash, out-of-memory kill), or once
    // the monotonic clock passes deadlineNs (0: no deadline).
    WaitResult WaitForAll(const std::function<bool(int)>& done, bool watchExitAll,
                          int64_t deadlineNs);

    // Index of the worker found dead by the last wait, or -1.
    int DeadWorker() const { return deadWorker_; }

    // SIGKILL to every worker still running, then reap all: no straggler can
    // write into the table after a later run has reset it.
    void KillAll();
    // Wait for every worker to end by itself.
    void ReapAll();

    int Started() const { return static_cast<int>(workers_.size()); }

private:
    struct Worker {
        int index;
        pid_t pid;
        bool reaped;
    };
    bool ReapIfExited(Worker& worker);

    ForkFunction fork_;
    std::vector<Worker> workers_;
    int deadWorker_ = -1;
};
