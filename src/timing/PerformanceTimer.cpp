#include "timing/PerformanceTimer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <iomanip>
#include <sstream>

#include "common/TextCheck.h"
#include "common/WriteAll.h"

int64_t getTimeNSec() {
    timespec now{0, 0};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + static_cast<int64_t>(now.tv_nsec);
}

// The log's descriptor for one line, or -1. The name is never followed as a
// symbolic link and opening never waits (a FIFO of that name would), and
// anything but a regular file is left alone.
static int OpenDebugLog() {
    int fd = open("./simd_debug.log", O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Every call opens the file afresh in append mode and writes the line at
// once, so lines from several worker processes land whole at the end; a
// failure to open or write is silent. What the machine's files and other
// processes said reaches the log too: shown, never acted on by a terminal
// that displays the log.
void Logger(std::string logMsg) {
    double time = static_cast<double>(getTimeNSec()) / 1e9;
    std::ostringstream line;
    line << std::fixed << std::setprecision(6) << time << ": " << VisibleText(logMsg) << '\n';
    int fd = OpenDebugLog();
    if (fd < 0) return;
    std::string text = line.str();
    WriteAll(fd, text.data(), text.size());
    close(fd);
}

void SleepFully(int64_t nanoseconds) {
    int64_t end = getTimeNSec() + nanoseconds;
    timespec until{static_cast<time_t>(end / 1000000000LL), static_cast<long>(end % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {}
}
