#pragma once
// Runs one memory test and adds its result into the record.

#include <vector>

#include "common/Seam.h"
#include "results/Baseline.h"
#include "workers/RunContext.h"

// Runs one memory test and adds its result into results; the run's watcher
// and departures go to `context` (without one, nowhere).
void RunMemTest(int testName, Baseline& results, const RunContext& context);
void RunMemTest(int testName, Baseline& results);

// Worker processes for the database test: one per physical core when the
// cores run two hardware threads, never more than the user allowed or 32.
int DatabaseProcessCount(int numLogicals, int numCores, int numTestProcesses);
// Thread counts of the threaded test: all logical processors, then halved
// down to one.
std::vector<int> ThreadedRunCounts(int numLogicals);
// Mean of the three latency windows; 0 when any run had no buffer.
double LatencyTestResult(double result16K, double result64K, double result8MB);

// Stands in for one run of the threaded test (duration, threads).
Seam<double(int, int)>& ThreadedMemorySeam();
