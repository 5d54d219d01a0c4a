#pragma once
// Workers as forked processes. Each runs its body in the child and ends with
// _exit(0); whatever is still running when the object goes is killed and
// reaped, so no worker outlives its run. A worker's standard error is a pipe
// the coordinator reads once the workers are gone: what a workload says of
// its failure becomes a report of the run, not a line over the screen.

#include <sys/types.h>

#include <functional>
#include <vector>

#include "common/Seam.h"
#include "workers/WorkerLauncher.h"

class WorkerProcesses : public WorkerLauncher {
public:
    using ForkFunction = pid_t (*)();

    // The fork function is a seam for tests that make process creation
    // fail; without one, WorkerForkSeam's stand-in or fork().
    explicit WorkerProcesses(ForkFunction forkFunction = nullptr);
    ~WorkerProcesses() override;
    WorkerProcesses(const WorkerProcesses&) = delete;
    WorkerProcesses& operator=(const WorkerProcesses&) = delete;

    bool Start(int count, const Body& body) override;
    bool HasEnded(int index) override;
    // SIGKILL to every worker still running, then reap all: no straggler can
    // write into the table after a later run has reset it.
    void Stop() override;
    void Collect() override;
    std::vector<std::string> TakeReports() override;

    int Started() const { return static_cast<int>(mWorkers.size()); }
    // The worker's process, or -1 when it was not started.
    pid_t ProcessOf(int index) const;

private:
    struct Worker {
        int index;
        pid_t pid;
        bool reaped;
    };
    Worker* Find(int index);
    bool ReapIfExited(Worker& worker);

    void OpenReportPipe();
    void ReadReports();

    std::function<pid_t()> mFork;
    std::vector<Worker> mWorkers;
    int mReportRead = -1;   // the parent's end of the workers' standard error
    int mReportWrite = -1;  // the workers' end, until they are all forked
    std::string mReported;  // read so far
};

// Stands in for fork() of every worker process a run starts without a fork
// function of its own.
Seam<pid_t()>& WorkerForkSeam();
