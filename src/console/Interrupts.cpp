#include "console/Interrupts.h"

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "common/ReplacementFile.h"
#include "workers/SharedMemoryTable.h"

namespace {

const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Signals whose handlers (ours or ncurses') must not run inside a worker:
// they would write to the terminal the parent is drawing on.
const int WORKER_DEFAULT_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH,
                                      SIGSEGV, SIGBUS,  SIGFPE, SIGILL,  SIGABRT};
// A run forks at most a few hundred workers; more rounds than this means
// something keeps forking and the process is leaving anyway.
const int MAX_TERMINATE_ROUNDS = 100;

std::mutex consoleLock;
int stopSignal = 0;        // guarded by consoleLock
bool abandonable = false;  // guarded by consoleLock
bool stoppable = false;    // guarded by consoleLock
std::function<void()> stopNotice;  // guarded by consoleLock
void (*terminalRestorer)() = nullptr;
pid_t programPid = 0;

sigset_t StopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : STOP_SIGNALS) sigaddset(&set, sig);
    return set;
}

void WriteError(const char* text) {
    // write(2), not stdio: the main thread may hold the stdio lock.
    ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// In a freshly forked worker: default signal handling, and death with the
// program, so no worker outlives an interrupted or crashed run.
void PrepareWorkerProcess() {
    for (int sig : WORKER_DEFAULT_SIGNALS) signal(sig, SIG_DFL);
    sigset_t set = StopSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != programPid) _exit(0);  // the program ended before prctl took hold
}

// Called with consoleLock held; never returns. A results file being written
// (a submission saves one) is finished or discarded first, so no temporary
// file is left behind.
[[noreturn]] void AbandonRun() {
    std::unique_lock<std::mutex> noUnfinishedFiles = ReplacementFile::HoldUnfinishedFiles();
    // Workers still waiting for their start leave without running.
    if (mTable != nullptr) SetFlag(mTable->bExitAll, true);
    TerminateChildProcesses();
    if (terminalRestorer != nullptr) terminalRestorer();
    WriteError("ombrix: interrupted; no results saved\n");
    _exit(INTERRUPTED_EXIT_STATUS);
}

void WatchSignals() {
    sigset_t set = StopSignalSet();
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        std::lock_guard<std::mutex> lock(consoleLock);
        bool first = stopSignal == 0;
        if (first) stopSignal = sig;
        if (stoppable && first) {
            if (stopNotice) stopNotice();
            continue;
        }
        if (abandonable || stoppable) AbandonRun();
    }
}

std::vector<pid_t> ChildProcesses() {
    std::vector<pid_t> children;
    pid_t self = getpid();
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return children;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        char path[64];
        std::snprintf(path, sizeof(path), "/proc/%ld/stat", pid);
        FILE* stat = std::fopen(path, "r");
        if (stat == nullptr) continue;
        // "pid (name) state ppid ...": the name may hold spaces and
        // parentheses, so read from the last ')'.
        char line[512];
        size_t length = std::fread(line, 1, sizeof(line) - 1, stat);
        std::fclose(stat);
        line[length] = '\0';
        const char* close = std::strrchr(line, ')');
        char state = 0;
        long parent = 0;
        if (close != nullptr && std::sscanf(close + 1, " %c %ld", &state, &parent) == 2 && parent == self) {
            children.push_back(static_cast<pid_t>(pid));
        }
    }
    closedir(proc);
    return children;
}

}  // namespace

std::mutex& ConsoleLock() { return consoleLock; }

void InstallInterruptHandling() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    programPid = getpid();
    sigset_t set = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Past a file-size limit a write fails with EFBIG, which is reported and
    // its temporary file removed, instead of the process dying half-way.
    signal(SIGXFSZ, SIG_IGN);
    pthread_atfork(nullptr, nullptr, PrepareWorkerProcess);
    std::thread(WatchSignals).detach();
}

bool BeginAbandonable() {
    std::lock_guard<std::mutex> lock(consoleLock);
    if (stopSignal != 0) return false;
    abandonable = true;
    return true;
}

void EndAbandonable() {
    std::lock_guard<std::mutex> lock(consoleLock);
    abandonable = false;
}

bool BeginStoppable(std::function<void()> notice) {
    std::lock_guard<std::mutex> lock(consoleLock);
    if (stopSignal != 0) return false;
    stoppable = true;
    stopNotice = std::move(notice);
    return true;
}

void EndStoppable() {
    std::lock_guard<std::mutex> lock(consoleLock);
    stoppable = false;
    stopNotice = nullptr;
}

int PendingStopSignal() {
    std::lock_guard<std::mutex> lock(consoleLock);
    return stopSignal;
}

bool AbandonableHeld() { return abandonable; }

void AbandonAsInterruptedHeld() {
    if (stopSignal == 0) stopSignal = SIGINT;
    AbandonRun();
}

void BlockStopSignalsInThisThread() {
    sigset_t set = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void SetTerminalRestorer(void (*restore)()) {
    std::lock_guard<std::mutex> lock(consoleLock);
    terminalRestorer = restore;
}

int TerminateChildProcesses() {
    int killed = 0;
    for (int round = 0; round < MAX_TERMINATE_ROUNDS; round++) {
        std::vector<pid_t> children = ChildProcesses();
        if (children.empty()) break;
        for (pid_t child : children) {
            if (kill(child, SIGKILL) == 0) killed++;
        }
        // The runner may reap some of them first; ECHILD is fine then.
        for (pid_t child : children) waitpid(child, nullptr, 0);
    }
    return killed;
}
