#pragma once
// Workers as threads of this process. A thread cannot be killed: stopping
// raises the abandon signal, which ends a wait at the start line, and then
// waits for every thread to return. Each thread gives its kernel thread id
// before its body runs, so the parent can see where it runs.

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "workers/WorkerLauncher.h"

class WorkerThreads : public WorkerLauncher {
public:
    // Starts the thread that runs `run`; may throw like std::thread. A seam
    // for tests that make thread creation fail.
    using ThreadStarter = std::thread (*)(int index, std::function<void()> run);
    static std::thread StartThread(int index, std::function<void()> run);

    explicit WorkerThreads(ThreadStarter starter = StartThread);
    ~WorkerThreads() override;
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    bool Start(int count, const Body& body) override;
    bool HasEnded(int index) override;
    void Stop() override;
    void Collect() override;

    // The kernel's id of worker `index`'s thread once it runs; -1 before
    // that, or when it was not started.
    pid_t ThreadOf(int index) const;

private:
    ThreadStarter mStarter;
    std::vector<std::thread> mThreads;
    std::unique_ptr<std::atomic<bool>[]> mEnded;
    std::unique_ptr<std::atomic<pid_t>[]> mThreadIds;
    int mCount = 0;
};
