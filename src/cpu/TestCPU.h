#pragma once
// Runs one processor test in parallel worker processes.

#include "record/Baseline.h"

void RunCpuTest(int testName, Baseline& results);
double CPUMultiProcCaller(int testName, Baseline& results, int numThreads);
double CpuTestThread(int test_name, int test_duration, int process_index);
