// Combined read bandwidth of several threads, each on its own buffer, all
// starting their clocks together.

#include <unistd.h>

#include <string>

#include "workers/HandOver.h"
#include "memory/MemoryFitCheck.h"
#include "memory/MemoryWorkloads.h"
#include "workers/SharedMemoryTable.h"
#include "timing/PerformanceTimer.h"

namespace {

// A thread that could not get its buffer never becomes ready; it counts as
// ready (and failed) once it has posted its 0 and finished.
bool ReadyOrFinished(int i) {
    return ReadFlag(mTable->bProcessReady[i]) || ReadFlag(mTable->bProcessComplete[i]);
}

void JoinAll(std::vector<std::thread>& testThreads) {
    for (std::thread& thread : testThreads) thread.join();
}

}  // namespace

UINT64 ThreadedMemoryBudget(int numThreads) {
    if (numThreads >= 65) return 2147483648ULL;
    if (numThreads >= 32) return 1073741824ULL;
    return 536870912ULL;
}

int ThreadedBufferSize(int numThreads) {
    UINT64 totalMemoryToUse = ThreadedMemoryBudget(numThreads);
    long long memoryPerthread = static_cast<long long>(totalMemoryToUse / static_cast<UINT64>(numThreads));
    // Threads allocate at the same time, each seeing the memory the others
    // have not yet claimed: the whole budget has to fit, not one share.
    if (FitsInAvailableMemory(totalMemoryToUse)) return static_cast<int>(memoryPerthread);
    bool halfFits = FitsInAvailableMemory(totalMemoryToUse / 2);
    Logger("Memory threaded: " + std::to_string(totalMemoryToUse) + " bytes for " + std::to_string(numThreads) +
           " threads do not fit in the " + std::to_string(CurrentMemAvailable() / 1048576) + " MiB available; " +
           (halfFits ? "each thread uses half its share" : std::string("not running")));
    return halfFits ? static_cast<int>(memoryPerthread / 2) : 0;
}

void test_mem_thread(int BufferSize, float iTestDuration, int iThreadIndex) {
    double rate = 0;
    try {
        rate = test_mem_block_linear_access(BufferSize, iTestDuration, false, true, iThreadIndex);
    } catch (...) {
        rate = 0;  // nothing may leave a thread: it would end the program
    }
    StoreRate(mTable->dRes[iThreadIndex], rate);
    SetFlag(mTable->bProcessComplete[iThreadIndex], true);
}

std::thread StartMemThread(int BufferSize, float iTestDuration, int iThreadIndex) {
    return std::thread(test_mem_thread, BufferSize, iTestDuration, iThreadIndex);
}

double RunMemThreads(int iTestDuration, int numThreads, int BufferSize, MemThreadStarter start) {
    double res = 0;
    if (numThreads < 1 || numThreads > MAX_TEST_WORKERS || BufferSize <= 0) return 0;
    ResetHandOver(numThreads);

    std::vector<std::thread> testThreads;
    try {
        testThreads.reserve(numThreads);
        for (int i = 0; i < numThreads; i++) {
            testThreads.push_back(start(BufferSize, static_cast<float>(iTestDuration), i));
        }
    } catch (...) {
        // Threads already started leave their wait on this flag.
        SetFlag(mTable->bExitAll, true);
    }

    bool bAllReady = false;
    while (!bAllReady) {
        if (ReadFlag(mTable->bExitAll)) {
            JoinAll(testThreads);
            return 0;
        }
        bAllReady = true;
        for (int i = 0; i < numThreads && bAllReady; i++) bAllReady = ReadyOrFinished(i);
    }

    SetFlag(mTable->bStart, true);
    sleep(iTestDuration);
    JoinAll(testThreads);
    for (int i = 0; i < numThreads; i++) res += ReadRate(mTable->dRes[i]);
    return res;
}

double test_mem_threaded(int iTestDuration, int numThreadsToRun) {
    if (numThreadsToRun < 1 || numThreadsToRun > MAX_TEST_WORKERS) return 0;
    int BufferSize = ThreadedBufferSize(numThreadsToRun);
    double res = RunMemThreads(iTestDuration, numThreadsToRun, BufferSize, StartMemThread);
    m_out << res;
    return res;
}
