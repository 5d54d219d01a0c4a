// Time of one dependent load: a pointer chain walked in random order within
// a window of the requested size.

#include <cstdlib>
#include <string>
#include <utility>

#include "memory/MemoryFitCheck.h"
#include "memory/MemoryKernels.h"
#include "memory/MemoryWorkloads.h"
#include "timing/PerformanceTimer.h"
#include "timing/WorkloadClock.h"

namespace {

const size_t LATENCY_BUFFER_SIZE = 536870912;
const size_t FALLBACK_BUFFER_SIZE = 134217728;
// The nanosecond as the single-precision 1e-9 widened to double (not the
// double 1e-9): every latency figure of this suite is divided by this value.
const double NANOSECOND_IN_SECONDS = static_cast<double>(1e-9f);

// The simple swap-with-any-position shuffle, one rand() per item, so the
// chain's layout is the one every machine with the same C library builds.
void ShuffleWithinWindows(LinkedListItem* Buffer, int BufferItemCount, int RangeSize) {
    srand(37);
    for (int i = 0; i < BufferItemCount; i += RangeSize) {
        int ThisRangeSize = RangeSize;
        if (ThisRangeSize > BufferItemCount - i) ThisRangeSize = BufferItemCount - i;
        for (int j = 0; j < ThisRangeSize; j++) {
            unsigned int randIndex = static_cast<unsigned int>(rand()) % static_cast<unsigned int>(ThisRangeSize);
            std::swap(Buffer[i + j].OrderInd, Buffer[i + randIndex].OrderInd);
        }
    }
}

}  // namespace

void BuildLatencyChain(LinkedListItem* Buffer, int BufferItemCount, int RangeSize) {
    for (int i = 0; i < BufferItemCount; i++) Buffer[i].OrderInd = i;
    ShuffleWithinWindows(Buffer, BufferItemCount, RangeSize);
    for (int i = 0; i < BufferItemCount - 1; i++) {
        Buffer[Buffer[i].OrderInd].NextPtr = &Buffer[Buffer[i + 1].OrderInd];
    }
    Buffer[Buffer[BufferItemCount - 1].OrderInd].NextPtr = &Buffer[Buffer[0].OrderInd];
}

double LatencyNanoseconds(double timeElapsed, INT64 LoopsCompleted, int ReadsPerLoop) {
    double result = timeElapsed / (static_cast<double>(LoopsCompleted) * static_cast<double>(ReadsPerLoop));
    return result / NANOSECOND_IN_SECONDS;
}

double TimeLatencyChain(LinkedListItem* Buffer, int ReadsPerLoop, int iTestDuration) {
    INT64 timerStart = getTimeNSec();
    INT64 timerEndTime = EndTimeAfter(timerStart, iTestDuration);
    INT64 timerStop = 0;
    INT64 LoopsCompleted = 0;
    void* arrivedAt = nullptr;
    do {
        // One full turn of the cycle, always from the first item.
        arrivedAt = tests_memASM_latency(Buffer, ReadsPerLoop);
        LoopsCompleted += 1;
        timerStop = getTimeNSec();
    } while (timerStop < timerEndTime);
    double timeElapsed = SecondsBetween(timerStart, timerStop);
    Logger("Memory latency: " + std::to_string(LoopsCompleted) + " turns of " + std::to_string(ReadsPerLoop) +
           " links in " + std::to_string(timeElapsed) + " s");
    m_out << arrivedAt;
    return LatencyNanoseconds(timeElapsed, LoopsCompleted, ReadsPerLoop);
}

double test_mem_latency(int iTestDuration, int RangeSizeKB, DepartureList* departures) {
    if (RangeSizeKB < 1) return 0;  // a window of no items would never advance
    size_t BufferSize = LATENCY_BUFFER_SIZE;
    LinkedListItem* Buffer =
        static_cast<LinkedListItem*>(AllocateWithFallback(BufferSize, FALLBACK_BUFFER_SIZE, departures));
    if (Buffer == nullptr) return 0;
    int BufferItemCount = static_cast<int>(BufferSize / LinkedListItemSize);
    int ReadsPerLoop = BufferItemCount;
    // Every window, the 8 MiB one included, fits in the smaller buffer too,
    // so a run on it still measures the window asked for; the fallback has
    // noted the smaller buffer.
    int RangeSize = RangeSizeKB * 1024 / LinkedListItemSize;

    Logger("Memory latency: chain of " + std::to_string(BufferItemCount) + " links in windows of " +
           std::to_string(RangeSize) + " links");
    BuildLatencyChain(Buffer, BufferItemCount, RangeSize);
    double result = TimeLatencyChain(Buffer, ReadsPerLoop, iTestDuration);
    std::free(Buffer);
    m_out << result;
    return result;
}
