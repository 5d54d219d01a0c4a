#pragma once
// Workers as threads of this process. A thread cannot be killed: stopping
// raises the abandon signal, which ends a wait at the start line, and then
// waits for every thread to return.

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

private:
    ThreadStarter mStarter;
    std::vector<std::thread> mThreads;
    std::unique_ptr<std::atomic<bool>[]> mEnded;
    int mCount = 0;
};
