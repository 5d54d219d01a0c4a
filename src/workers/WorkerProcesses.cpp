#include "workers/WorkerProcesses.h"

#include <fcntl.h>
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

namespace {

// What the workers of one run may report: a few lines are a failure told;
// more would be a flood, not evidence.
const size_t MOST_REPORT_BYTES = 4096;
const size_t MOST_REPORT_LINES = 8;

}  // namespace

WorkerProcesses::~WorkerProcesses() {
    Stop();
    if (mReportRead >= 0) close(mReportRead);
}

// Both ends do not block: a worker whose report does not fit loses it
// rather than wait, and the parent reads only what is there. Without a
// pipe (no descriptor left) the workers keep this process's standard error.
void WorkerProcesses::OpenReportPipe() {
    int ends[2];
    if (mReportRead >= 0 || pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    mReportRead = ends[0];
    mReportWrite = ends[1];
}

bool WorkerProcesses::Start(int count, const Body& body) {
    // Buffered output would otherwise be written once more by every child.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    SetCoordinatorProcess(getpid());
    OpenReportPipe();

    bool allStarted = true;
    for (int i = 0; i < count; i++) {
        pid_t pid = mFork();
        if (pid < 0) {
            SetFlag(mTable->bExitAll, true);
            allStarted = false;
            continue;
        }
        if (pid == 0) {
            if (mReportWrite >= 0) {
                dup2(mReportWrite, STDERR_FILENO);
                close(mReportWrite);
                close(mReportRead);
            }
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
    // The workers hold the only write ends now: the pipe ends when they do.
    if (mReportWrite >= 0) close(mReportWrite);
    mReportWrite = -1;
    return allStarted;
}

void WorkerProcesses::ReadReports() {
    if (mReportRead < 0) return;
    char buffer[512];
    ssize_t got;
    while ((got = read(mReportRead, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0 && mReported.size() < MOST_REPORT_BYTES) mReported.append(buffer, static_cast<size_t>(got));
    }
}

std::vector<std::string> WorkerProcesses::TakeReports() {
    ReadReports();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < mReported.size() && lines.size() < MOST_REPORT_LINES) {
        size_t end = mReported.find('\n', start);
        if (end == std::string::npos) end = mReported.size();
        if (end > start) lines.push_back(mReported.substr(start, end - start));
        start = end + 1;
    }
    mReported.clear();
    return lines;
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
