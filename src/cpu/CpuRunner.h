#pragma once
// Runs one processor test in parallel worker processes: a common start, a
// time limit, and the sum of the rates the workers report through the
// shared test table.

#include <sys/types.h>

#include "common/Seam.h"
#include "results/Baseline.h"
#include "workers/RunContext.h"

// Runs test testName once (the prime test twice when there are more workers
// than physical cores) and adds the outcome into results. The run's
// watcher and departures go to `context`; without one, nowhere.
void RunCpuTest(int testName, Baseline& results, const RunContext& context);
void RunCpuTest(int testName, Baseline& results);
// Runs testName in numThreads worker processes and returns the sum of their
// rates; 0 when a worker cannot be created, dies, or the run times out.
double CPUMultiProcCaller(int testName, Baseline& results, int numThreads, const RunContext& context = {});
// Inside a worker: runs the workload of test_name and returns its rate.
double CpuTestThread(int test_name, int test_duration, int process_index);
// Stands in for the workload a worker runs (test, duration, worker index).
Seam<double(int, int, int)>& CpuWorkloadSeam();
