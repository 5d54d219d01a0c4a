#include "workers/WorkerProcesses.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "workers/SharedMemoryTable.h"
#include "timing/PerformanceTimer.h"

namespace {

// The coordinator naps between passes instead of spinning: workers that
// overrun their end time (a batch, a sieve pass, a scene) must not share
// their processors with it, or their rates drop. A millisecond is far below
// any test's resolution.
const int64_t POLL_INTERVAL_NS = 1000000;

}  // namespace

WorkerProcesses::WorkerProcesses(ForkFunction forkFunction)
    : fork_(forkFunction != nullptr ? forkFunction : ::fork) {}

WorkerProcesses::~WorkerProcesses() { KillAll(); }

bool WorkerProcesses::Start(int count, const Body& body) {
    // Buffered output would otherwise be written once more by every child.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);

    bool allStarted = true;
    for (int i = 0; i < count; i++) {
        pid_t pid = fork_();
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
            } catch (...) {
            }
            // No exit handler or destructor of the parent (a screen, open
            // streams) may run in a worker.
            _exit(0);
        }
        workers_.push_back({i, pid, false});
    }
    return allStarted;
}

bool WorkerProcesses::ReapIfExited(Worker& worker) {
    if (worker.reaped) return true;
    int status = 0;
    pid_t result = waitpid(worker.pid, &status, WNOHANG);
    if (result == worker.pid || (result < 0 && errno == ECHILD)) {
        worker.reaped = true;
    }
    return worker.reaped;
}

WaitResult WorkerProcesses::WaitForAll(const std::function<bool(int)>& done, bool watchExitAll,
                                       int64_t deadlineNs) {
    deadWorker_ = -1;
    while (true) {
        if (watchExitAll && ReadFlag(mTable->bExitAll)) return WaitResult::ExitAll;

        bool allDone = true;
        for (const Worker& worker : workers_) {
            if (!done(worker.index)) {
                allDone = false;
                break;
            }
        }
        if (allDone) return WaitResult::AllDone;

        if (deadlineNs != 0 && deadlineNs < getTimeNSec()) return WaitResult::TimedOut;
        for (Worker& worker : workers_) {
            // Read the predicate after the exit is known: a worker that
            // finished its work and then exited is not dead.
            if (ReapIfExited(worker) && !done(worker.index)) {
                deadWorker_ = worker.index;
                return WaitResult::WorkerDied;
            }
        }
        SleepFully(POLL_INTERVAL_NS);
    }
}

void WorkerProcesses::KillAll() {
    for (Worker& worker : workers_) {
        if (!worker.reaped) kill(worker.pid, SIGKILL);
    }
    ReapAll();
}

void WorkerProcesses::ReapAll() {
    for (Worker& worker : workers_) {
        if (worker.reaped) continue;
        int status = 0;
        while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
        }
        worker.reaped = true;
    }
}
