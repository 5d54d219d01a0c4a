#pragma once
// How a coordinated run gets its workers: forked processes or threads of
// this process. The coordinator only starts them, asks whether each has
// ended, and collects them.

#include <functional>
#include <string>
#include <vector>

class WorkerLauncher {
public:
    using Body = std::function<void(int workerIndex)>;

    virtual ~WorkerLauncher() = default;

    // Starts `count` workers, each running body(i). A worker that cannot be
    // started raises bExitAll and the others are still started, so every
    // worker already running sees the abandon signal. False when any could
    // not be started.
    virtual bool Start(int count, const Body& body) = 0;
    // Whether worker `index` has ended (or was never started).
    virtual bool HasEnded(int index) = 0;
    // Ends the workers still running as soon as it can and collects them.
    virtual void Stop() = 0;
    // Collects every worker once it has ended by itself.
    virtual void Collect() = 0;
    // Once the workers are collected or stopped: what they reported of their
    // failures (a workload that caught an exception says so on its standard
    // error), a line each, in the order read.
    virtual std::vector<std::string> TakeReports() { return {}; }
};
