#include "timing/PerformanceTimer.h"

#include <time.h>

#include <cerrno>
#include <iomanip>

int64_t getTimeNSec() {
    timespec now{0, 0};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + static_cast<int64_t>(now.tv_nsec);
}

// Every call opens the file afresh in append mode, so lines from several
// worker processes land whole at the end; a failure to open is silent.
void Logger(std::string logMsg) {
    double time = static_cast<double>(getTimeNSec()) / 1e9;
    std::ofstream log("./simd_debug.log", std::ios::out | std::ios::app);
    log << std::fixed << std::setprecision(6) << time << ": " << logMsg << '\n';
}

void SleepFully(int64_t nanoseconds) {
    int64_t end = getTimeNSec() + nanoseconds;
    timespec until{static_cast<time_t>(end / 1000000000LL), static_cast<long>(end % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {}
}
