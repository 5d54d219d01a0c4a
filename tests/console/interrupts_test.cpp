// Signals are taken over in a forked child each time, so the test program
// itself keeps its own signal handling.

#include "console/Interrupts.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// A worker that a Ctrl-C on the terminal would not end by itself.
pid_t ForkStubbornWorker() {
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGINT, SIG_IGN);
        for (;;) pause();
    }
    return pid;
}

// Gone, or a zombie nobody has collected yet: either way no longer running.
bool Ended(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
    FILE* stat = std::fopen(path, "r");
    if (stat == nullptr) return true;
    int ignored = 0;
    char state = 0;
    bool zombie = std::fscanf(stat, "%d %*s %c", &ignored, &state) == 2 && state == 'Z';
    std::fclose(stat);
    return zombie;
}

bool EndsWithin(pid_t pid, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Ended(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Ended(pid);
}

// Runs `body` in a child process; returns its exit status, and the pid of
// the worker it reported through a pipe.
template <typename Body>
int InChild(Body body, pid_t* worker = nullptr) {
    int channel[2];
    if (pipe(channel) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        body(channel[1]);
        _exit(99);
    }
    close(channel[1]);
    pid_t reported = 0;
    if (read(channel[0], &reported, sizeof(reported)) != sizeof(reported)) reported = 0;
    close(channel[0]);
    if (worker != nullptr) *worker = reported;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

void Report(int channel, pid_t pid) {
    ssize_t ignored = write(channel, &pid, sizeof(pid));
    (void)ignored;
    close(channel);
}

TEST(Interrupts, TerminatesAndReapsEveryChild) {
    pid_t workers[3];
    for (pid_t& worker : workers) worker = ForkStubbornWorker();
    EXPECT_GE(TerminateChildProcesses(), 3);  // plus any left by earlier tests
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    for (pid_t worker : workers) EXPECT_TRUE(Ended(worker));
    EXPECT_EQ(TerminateChildProcesses(), 0);
}

TEST(Interrupts, SignalDuringARunEndsWorkersAndExits130) {
    pid_t worker = 0;
    int status = InChild(
        [](int channel) {
            InstallInterruptHandling();
            if (!BeginAbandonable()) _exit(98);
            Report(channel, ForkStubbornWorker());
            kill(getpid(), SIGTERM);
            for (;;) pause();  // a run that would never end by itself
        },
        &worker);
    EXPECT_EQ(status, INTERRUPTED_EXIT_STATUS);
    ASSERT_GT(worker, 0);
    EXPECT_TRUE(EndsWithin(worker, std::chrono::milliseconds(2000)));
}

TEST(Interrupts, SignalOutsideARunIsLeftToTheCaller) {
    int status = InChild([](int channel) {
        InstallInterruptHandling();
        Report(channel, 0);
        kill(getpid(), SIGINT);
        for (int i = 0; i < 200 && PendingStopSignal() == 0; i++) usleep(10000);
        // A run asked for after the stop does not start.
        _exit(PendingStopSignal() == SIGINT && !BeginAbandonable() ? 0 : 1);
    });
    EXPECT_EQ(status, 0);
}

TEST(Interrupts, WorkersDieWithTheProgram) {
    pid_t worker = 0;
    int status = InChild(
        [](int channel) {
            InstallInterruptHandling();
            Report(channel, ForkStubbornWorker());
            _exit(0);  // as a crash would: nobody kills the worker
        },
        &worker);
    EXPECT_EQ(status, 0);
    ASSERT_GT(worker, 0);
    EXPECT_TRUE(EndsWithin(worker, std::chrono::milliseconds(2000)));
}

}  // namespace
