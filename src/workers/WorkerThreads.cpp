#include "workers/WorkerThreads.h"

#include "workers/SharedMemoryTable.h"

std::thread WorkerThreads::StartThread(int, std::function<void()> run) { return std::thread(std::move(run)); }

WorkerThreads::WorkerThreads(ThreadStarter starter) : starter_(starter) {}

WorkerThreads::~WorkerThreads() { Stop(); }

bool WorkerThreads::Start(int count, const Body& body) {
    count_ = count;
    ended_.reset(new std::atomic<bool>[count > 0 ? count : 1]);
    for (int i = 0; i < count; i++) ended_[i] = true;  // until it is running
    try {
        threads_.reserve(count);
    } catch (...) {
        SetFlag(mTable->bExitAll, true);
        return false;
    }
    bool allStarted = true;
    for (int i = 0; i < count; i++) {
        ended_[i] = false;
        std::atomic<bool>* ended = &ended_[i];
        auto run = [body, i, ended] {
            // Nothing may leave a thread: it would end the program.
            try {
                body(i);
            } catch (...) {}
            ended->store(true, std::memory_order_release);
        };
        try {
            threads_.push_back(starter_(i, run));
        } catch (...) {
            ended_[i] = true;
            SetFlag(mTable->bExitAll, true);
            allStarted = false;
        }
    }
    return allStarted;
}

bool WorkerThreads::HasEnded(int index) {
    if (index < 0 || index >= count_) return true;
    return ended_[index].load(std::memory_order_acquire);
}

void WorkerThreads::Stop() {
    if (!threads_.empty()) SetFlag(mTable->bExitAll, true);
    Collect();
}

void WorkerThreads::Collect() {
    for (std::thread& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
    threads_.clear();
}
