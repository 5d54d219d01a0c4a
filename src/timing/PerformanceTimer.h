#pragma once
// The one clock every workload is timed with, the debug log, and a private
// null stream per source into which workloads write their final values so
// the computation stays observable.

#include <cstdint>
#include <fstream>
#include <string>

int64_t getTimeNSec();
void Logger(std::string logMsg);

static std::ofstream m_out("/dev/null", std::ios::out | std::ios::trunc);

// Sleeps the whole time even when a signal (a terminal resize, say) wakes the
// process early: the runners' start and time limit depend on it.
void SleepFully(int64_t nanoseconds);
