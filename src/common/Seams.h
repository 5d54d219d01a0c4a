#pragma once
// The few places where the program meets the machine or the outside world
// and a test stands in for it: the count of logical processors, process
// creation for workers, a processor test's workload, one run of the
// threaded memory test, the memory available, and libcurl's handle of a
// submission. One struct, injected as a whole; an empty member means the
// real one.

#include <sys/types.h>

#include <cstdint>
#include <functional>

struct Seams {
    std::function<unsigned()> logicalProcessors;                            // std::thread::hardware_concurrency
    std::function<pid_t()> forkProcess;                                     // fork() of a worker process
    std::function<double(int test, int duration, int worker)> cpuWorkload;  // in a worker, for the dispatch table
    std::function<double(int duration, int threads)> threadedMemoryRun;     // test_mem_threaded
    std::function<int64_t()> memAvailable;                                  // MemAvailable in bytes, -1 when unknown
    std::function<void*()> curlEasyInit;                                    // curl_easy_init
};

// The seams in force.
const Seams& ActiveSeams();

// Replaces every seam at once; Seams{} puts the real ones back. For tests.
void InjectSeams(const Seams& seams);
