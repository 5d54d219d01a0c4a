// Combined read bandwidth of several threads, each on its own buffer, all
// starting their clocks together.

#include <unistd.h>

#include <string>

#include "evidence/Departures.h"
#include "memory/MemoryFitCheck.h"
#include "memory/MemoryWorkloads.h"
#include "timing/PerformanceTimer.h"
#include "workers/Coordinator.h"
#include "workers/HandOver.h"
#include "workers/WorkerThreads.h"

UINT64 ThreadedMemoryBudget(int numThreads) {
    if (numThreads >= 65) return 2147483648ULL;
    if (numThreads >= 32) return 1073741824ULL;
    return 536870912ULL;
}

int ThreadedBufferSize(int numThreads, DepartureList* departures) {
    UINT64 totalMemoryToUse = ThreadedMemoryBudget(numThreads);
    long long memoryPerthread = static_cast<long long>(totalMemoryToUse / static_cast<UINT64>(numThreads));
    // Threads allocate at the same time, each seeing the memory the others
    // have not yet claimed: the whole budget has to fit, not one share.
    if (FitsInAvailableMemory(totalMemoryToUse)) return static_cast<int>(memoryPerthread);
    bool halfFits = FitsInAvailableMemory(totalMemoryToUse / 2);
    Logger("Memory threaded: " + std::to_string(totalMemoryToUse) + " bytes for " + std::to_string(numThreads) +
           " threads do not fit in the " + std::to_string(CurrentMemAvailable() / 1048576) + " MiB available; " +
           (halfFits ? "each thread uses half its share" : std::string("not running")));
    std::string why = std::to_string(totalMemoryToUse / 1048576) + " MiB for " + std::to_string(numThreads) +
                      " threads do not fit in the " + std::to_string(CurrentMemAvailable() / 1048576) +
                      " MiB available";
    NoteDeparture(departures, halfFits ? Departure::SmallerBuffer : Departure::NoResult,
                  why + (halfFits ? ": each thread used half its share" : ", nor does half"));
    return halfFits ? static_cast<int>(memoryPerthread / 2) : 0;
}

void test_mem_thread(int BufferSize, float iTestDuration, int iThreadIndex, DepartureList* departures) {
    double rate = 0;
    try {
        rate = test_mem_block_linear_access(BufferSize, iTestDuration, false, true, iThreadIndex, departures);
    } catch (...) {
        rate = 0;  // nothing may leave a thread: it would end the program
    }
    PostRate(iThreadIndex, rate);
}

double RunMemThreads(int iTestDuration, int numThreads, int BufferSize, WorkerThreads::ThreadStarter start,
                     const RunContext& context) {
    if (numThreads < 1 || numThreads > MAX_TEST_WORKERS || BufferSize <= 0) return 0;
    // A thread without its buffer posts 0 before it is ever ready; threads
    // cannot be killed, so no deadline: every one finishes its timed pass.
    CoordinatedRun run(numThreads, iTestDuration, CompletionSignal::CompleteFlag, LostWorkerRule::CountsAsZero);
    run.context = context;

    WorkerThreads threads(start);
    float duration = static_cast<float>(iTestDuration);
    DepartureList* departures = context.departures;
    return CoordinateRun(run, threads, [BufferSize, duration, departures](int i) {
               test_mem_thread(BufferSize, duration, i, departures);
           }).sum;
}

double test_mem_threaded(int iTestDuration, int numThreadsToRun, const RunContext& context) {
    if (numThreadsToRun < 1 || numThreadsToRun > MAX_TEST_WORKERS) return 0;
    int BufferSize = ThreadedBufferSize(numThreadsToRun, context.departures);
    double res = RunMemThreads(iTestDuration, numThreadsToRun, BufferSize, WorkerThreads::StartThread, context);
    m_out << res;
    return res;
}
