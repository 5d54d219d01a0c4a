/*
 * Forks a child confined to one processor, lets it compute a vector of doubles and brings their
 * raw bytes back through a pipe. The child's side is AnswerAndExit, which writes one mark and its
 * payload and exits. The parent's side is RunPinnedChild, which reads until the pipe closes, reaps
 * the child and then decodes, since the exit status decides whether the bytes count as an answer.
 * SpanTimes and SpanClock pair wall time with the calling thread's processor time, so a clock must
 * be made and read on one thread.
 */
#include "probes/PinnedChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>

#include "common/WriteAll.h"
#include "sysinfo/Affinity.h"
#include "timing/PerformanceTimer.h"

namespace {

// What the child writes: one mark, then the figures or the reason it has none.
const char FIGURES_MARK = 'F';
const char REASON_MARK = 'R';

std::string FiguresAnswer(const std::function<std::vector<double>()>& body) {
    try {
        std::vector<double> figures = body();
        std::string answer(1, FIGURES_MARK);
        answer.append(reinterpret_cast<const char*>(figures.data()), figures.size() * sizeof(double));
        return answer;
    } catch (const std::exception& error) {
        // An exception must never unwind the child into the parent's code.
        return REASON_MARK + std::string("it failed: ") + error.what();
    }
}

[[noreturn]] void AnswerAndExit(int fd, const std::function<std::vector<double>()>& body, int cpu) {
    // A non-empty refusal means the pinning did not hold: the body is then not run, and the
    // refusal itself travels back as the reason.
    std::string refusal = ConfineToCpus({cpu});
    std::string answer = refusal.empty() ? FiguresAnswer(body) : REASON_MARK + refusal;
    WriteAll(fd, answer.data(), answer.size());
    // No exit handler or destructor of the parent may run in the child.
    _exit(0);
}

// Everything the child writes until it closes the pipe; false when the
// deadline passed first or the pipe failed: the child must then be stopped.
bool ReadUntilClosed(int fd, int64_t deadline, std::string& answer) {
    char buffer[4096];
    for (;;) {
        // Worked out anew on each round, so interrupted calls and an answer that arrives in pieces
        // cannot stretch the deadline.
        int64_t left = deadline - getTimeNSec();
        if (left <= 0) return false;
        pollfd ready = {fd, POLLIN, 0};
        // Rounds up to the next millisecond: 2500000 ns left wait 3 ms, and 400000 ns wait 1 ms
        // instead of 0, which would make the loop spin.
        int polled = poll(&ready, 1, static_cast<int>(left / 1000000 + 1));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        // End of file comes once the last write end is closed, here when the child exits.
        if (got == 0) return true;
        answer.append(buffer, static_cast<size_t>(got));
    }
}

std::string HowItEnded(int status) {
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "ended with status " + std::to_string(WEXITSTATUS(status));
}

ChildFigures Decode(const std::string& answer, int status, const std::string& where) {
    bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!exited || answer.empty()) return {{}, where + " " + HowItEnded(status) + " without an answer"};
    if (answer[0] == REASON_MARK) return {{}, where + ": " + answer.substr(1)};
    ChildFigures result;
    // One byte is the mark: 49 bytes hold (49 - 1) / 8 = 6 figures. The bytes are copied because
    // the text after the mark is not aligned for doubles.
    result.figures.resize((answer.size() - 1) / sizeof(double));
    std::memcpy(result.figures.data(), answer.data() + 1, result.figures.size() * sizeof(double));
    return result;
}

int64_t ThreadCpuTimeNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

ChildFigures RunPinnedChild(int cpu, const std::function<std::vector<double>()>& body, int64_t deadlineNs) {
    std::string where = "the probe on processor " + std::to_string(cpu);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {{}, where + ": pipe: " + std::strerror(errno)};
    // Buffered output would otherwise be written once more by the child.
    std::fflush(nullptr);
    // Taken before the fork, so starting and pinning the child count against the deadline too.
    int64_t deadline = getTimeNSec() + deadlineNs;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        AnswerAndExit(fds[1], body, cpu);
    }
    // The parent must drop its own write end before reading, or it would never see the end of the
    // file.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return {{}, where + ": fork: " + std::strerror(errno)};
    }
    std::string answer;
    bool answered = ReadUntilClosed(fds[0], deadline, answer);
    close(fds[0]);
    if (!answered) kill(pid, SIGKILL);
    int status = 0;
    // Runs for a killed child as well, so that none stays behind as a zombie.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!answered) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", deadlineNs / 1e9);
        return {{}, where + " did not finish within " + seconds + " s and was stopped"};
    }
    return Decode(answer, status, where);
}

SpanTimes& SpanTimes::operator+=(const SpanTimes& other) {
    wallNs += other.wallNs;
    runNs += other.runNs;
    return *this;
}

double SpanTimes::SharePercent() const {
    // A child that ran 8 ms of 10 ms gives 80; a span without wall time counts as fully run and
    // avoids dividing by zero.
    return wallNs > 0 ? static_cast<double>(runNs) * 100 / static_cast<double>(wallNs) : 100;
}

// mStart holds the raw readings of both clocks, not a length; Elapsed() subtracts them field by
// field.
SpanClock::SpanClock() : mStart{getTimeNSec(), ThreadCpuTimeNs()} {}

SpanTimes SpanClock::Elapsed() const { return {getTimeNSec() - mStart.wallNs, ThreadCpuTimeNs() - mStart.runNs}; }
