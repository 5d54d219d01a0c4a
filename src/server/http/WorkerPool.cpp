#include "server/http/WorkerPool.h"

WorkerPool::WorkerPool(int workers) {
    for (int i = 0; i < workers; i++) mThreads.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() { Finish(); }

void WorkerPool::Post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> guard(mLock);
        mJobs.push_back(std::move(job));
    }
    mWake.notify_one();
}

void WorkerPool::Finish() {
    {
        std::lock_guard<std::mutex> guard(mLock);
        mFinishing = true;
    }
    mWake.notify_all();
    for (std::thread& thread : mThreads) {
        if (thread.joinable()) thread.join();
    }
}

void WorkerPool::Work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> guard(mLock);
            mWake.wait(guard, [this] { return mFinishing || !mJobs.empty(); });
            if (mJobs.empty()) return;
            job = std::move(mJobs.front());
            mJobs.pop_front();
        }
        job();
    }
}
