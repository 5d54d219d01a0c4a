#pragma once
// The threads that run the service's handlers, away from the thread that
// reads and writes every connection: a fixed number of workers taking jobs
// in the order they came.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    explicit WorkerPool(int workers);
    ~WorkerPool();  // finishes as Finish() does

    void Post(std::function<void()> job);
    // Runs every job already posted, then ends the workers.
    void Finish();

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

private:
    void Work();

    std::mutex mLock;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mJobs;
    bool mFinishing = false;
    std::vector<std::thread> mThreads;
};
