#include "workers/WorkerProcesses.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "workers/HandOver.h"

WorkerProcesses::WorkerProcesses(ForkFunction forkFunction) {
    if (forkFunction != nullptr) {
        mFork = forkFunction;
    } else if (WorkerForkSeam()) {
        mFork = [] { return WorkerForkSeam()(); };
    } else {
        mFork = ::fork;
    }
}

Seam<pid_t()>& WorkerForkSeam() {
    static Seam<pid_t()> seam;
    return seam;
}

WorkerProcesses::~WorkerProcesses() { Stop(); }

bool WorkerProcesses::Start(int count, const Body& body) {
    // Buffered output would otherwise be written once more by every child.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    SetCoordinatorProcess(getpid());

    bool allStarted = true;
    for (int i = 0; i < count; i++) {
        pid_t pid = mFork();
        if (pid < 0) {
            SetFlag(mTable->bExitAll, true);
            allStarted = false;
            continue;
        }
        if (pid == 0) {
            // An exception must never unwind a worker back into the
            // parent's code; the worker just ends without its result.
            try {
                body(i);
            } catch (...) {}
            // No exit handler or destructor of the parent (a screen, open
            // streams) may run in a worker.
            _exit(0);
        }
        mWorkers.push_back({i, pid, false});
    }
    return allStarted;
}

WorkerProcesses::Worker* WorkerProcesses::Find(int index) {
    for (Worker& worker : mWorkers) {
        if (worker.index == index) return &worker;
    }
    return nullptr;
}

pid_t WorkerProcesses::ProcessOf(int index) const {
    for (const Worker& worker : mWorkers) {
        if (worker.index == index) return worker.pid;
    }
    return -1;
}

bool WorkerProcesses::ReapIfExited(Worker& worker) {
    if (worker.reaped) return true;
    int status = 0;
    pid_t result = waitpid(worker.pid, &status, WNOHANG);
    if (result == worker.pid || (result < 0 && errno == ECHILD)) worker.reaped = true;
    return worker.reaped;
}

bool WorkerProcesses::HasEnded(int index) {
    Worker* worker = Find(index);
    return worker == nullptr || ReapIfExited(*worker);
}

void WorkerProcesses::Stop() {
    for (Worker& worker : mWorkers) {
        if (!worker.reaped) kill(worker.pid, SIGKILL);
    }
    Collect();
}

void WorkerProcesses::Collect() {
    for (Worker& worker : mWorkers) {
        if (worker.reaped) continue;
        int status = 0;
        while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {}
        worker.reaped = true;
    }
}
