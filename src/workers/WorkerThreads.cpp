/*
 * Runs each worker body on its own thread and publishes two values per index through atomics: the
 * kernel thread id, stored before the body, and an ended flag, stored after it. Start fills both
 * arrays before it launches a thread; Stop raises the shared bExitAll flag and then joins through
 * Collect.
 */
#include "workers/WorkerThreads.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "workers/SharedMemoryTable.h"

std::thread WorkerThreads::StartThread(int, std::function<void()> run) { return std::thread(std::move(run)); }

WorkerThreads::WorkerThreads(ThreadStarter starter) : mStarter(starter) {}

WorkerThreads::~WorkerThreads() { Stop(); }

bool WorkerThreads::Start(int count, const Body& body) {
    mCount = count;
    mEnded.reset(new std::atomic<bool>[count > 0 ? count : 1]);
    mThreadIds.reset(new std::atomic<pid_t>[count > 0 ? count : 1]);
    for (int i = 0; i < count; i++) {
        mEnded[i] = true;  // until it is running
        mThreadIds[i] = -1;
    }
    try {
        // Reserving first means push_back below needs no new memory once a thread runs; a joinable
        // std::thread destroyed by such a failure would terminate the program.
        mThreads.reserve(count);
    } catch (...) {
        SetFlag(mTable->bExitAll, true);
        return false;
    }
    bool allStarted = true;
    for (int i = 0; i < count; i++) {
        mEnded[i] = false;
        // The thread gets raw pointers to its atomics, so the arrays must outlive it; the
        // destructor joins before the members go.
        std::atomic<bool>* ended = &mEnded[i];
        std::atomic<pid_t>* threadId = &mThreadIds[i];
        auto run = [body, i, ended, threadId] {
            threadId->store(static_cast<pid_t>(syscall(SYS_gettid)), std::memory_order_release);
            // Nothing may leave a thread: it would end the program.
            try {
                body(i);
            } catch (...) {}
            ended->store(true, std::memory_order_release);
        };
        try {
            mThreads.push_back(mStarter(i, run));
        } catch (...) {
            mEnded[i] = true;
            SetFlag(mTable->bExitAll, true);
            allStarted = false;
        }
    }
    return allStarted;
}

bool WorkerThreads::HasEnded(int index) {
    if (index < 0 || index >= mCount) return true;
    return mEnded[index].load(std::memory_order_acquire);
}

pid_t WorkerThreads::ThreadOf(int index) const {
    if (index < 0 || index >= mCount) return -1;
    return mThreadIds[index].load(std::memory_order_acquire);
}

void WorkerThreads::Stop() {
    if (!mThreads.empty()) SetFlag(mTable->bExitAll, true);
    Collect();
}

void WorkerThreads::Collect() {
    for (std::thread& thread : mThreads) {
        if (thread.joinable()) thread.join();
    }
    mThreads.clear();
}
