#pragma once
// The memory workloads the memory test runner calls, and the pieces they are
// built from. Rates are MiB per second (1 MiB = 1,048,576 bytes), available
// memory is in MiB, latency in nanoseconds per dependent load. A workload
// that cannot get its memory returns 0.

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "common/Common.h"
#include "evidence/Departures.h"
#include "workers/RunContext.h"
#include "workers/WorkerThreads.h"

// ---- Bandwidth (Bandwidth.cpp) ----

// A buffer smaller than asked for, or none, is noted in `departures`.
double test_mem_block_linear_access(int BufferSize, float iTestDuration, bool write, bool threadedTest,
                                    int iThreadIndex, DepartureList* departures = nullptr);
double test_mem_read_c(int iTestDuration, DepartureList* departures = nullptr);
double test_mem_read_l(int iTestDuration, DepartureList* departures = nullptr);
double test_mem_write(int iTestDuration, DepartureList* departures = nullptr);

// Buffer passes per timed batch: every batch moves more than 1 GiB, so the
// clock is read rarely enough not to weigh on the figure.
int PassesPerBatch(int BufferSize);
// What a run of the timed loop leaves.
struct BandwidthLoopResult {
    INT64 NumbeOfCompleteBufferReads;
    INT64 timerStart;
    INT64 timerStop;
};
// The timed loop: batches of NumberOfReadsPerLoop passes over NumberOfBlocks
// words until iTestDuration seconds have gone by, at least one batch. Pass i
// of a store batch writes i into every word.
BandwidthLoopResult RunBandwidthLoop(size_t* MemBuffer, int NumberOfBlocks, int NumberOfReadsPerLoop,
                                     float iTestDuration, bool write);
// Whole passes of BufferSize bytes over the elapsed time. The byte count
// and the MiB are single-precision numbers: every bandwidth figure this
// suite reports, on every platform, is rounded the same way.
double BandwidthMiBPerSecond(INT64 NumbeOfCompleteBufferReads, int BufferSize, double timeElapsed);

// ---- Available RAM (AvailableRam.cpp) ----

double test_mem_large(int iTestDuration);

// Free memory in bytes from sysinfo's fields, in 64 bits.
uint64_t FreeRamBytes(unsigned long freeram, unsigned int mem_unit);
// Takes one free-memory sample, in bytes; false when none could be taken.
using FreeMemorySampler = bool (*)(uint64_t& bytes);
bool SampleFreeRam(uint64_t& bytes);
// A sample at once and one after each half-second sleep until the duration
// has passed.
std::vector<uint64_t> CollectFreeMemorySamples(int iTestDuration, FreeMemorySampler sample);
// Mean of the samples counted in whole MiB; 0 without samples.
double MeanWholeMiB(const std::vector<uint64_t>& FreeMemorySamples);

// ---- Latency (Latency.cpp) ----

const int LinkedListItemSize = 64;

// One link of the chain; 64 bytes whatever the pointer width, so every step
// lands on a different cache line.
struct LinkedListItem {
    LinkedListItem* NextPtr;
    size_t OrderInd;
    char Padding[LinkedListItemSize - sizeof(LinkedListItem*) - sizeof(size_t)];
};
static_assert(sizeof(LinkedListItem) == LinkedListItemSize, "a link must fill one 64-byte item");

double test_mem_latency(int iTestDuration, int RangeSizeKB, DepartureList* departures = nullptr);

// Links every item into one cycle that visits the items of each window of
// RangeSize items in shuffled order (srand(37)), window after window, and
// returns from the last window to the first.
void BuildLatencyChain(LinkedListItem* Buffer, int BufferItemCount, int RangeSize);
// Walks the chain from Buffer in batches of ReadsPerLoop links until the
// duration has passed; nanoseconds per link.
double TimeLatencyChain(LinkedListItem* Buffer, int ReadsPerLoop, int iTestDuration);
double LatencyNanoseconds(double timeElapsed, INT64 LoopsCompleted, int ReadsPerLoop);

// ---- Threaded bandwidth (ThreadedMemory.cpp) ----

// The threads' coordinated run reports to `context`.
double test_mem_threaded(int iTestDuration, int numThreadsToRun, const RunContext& context = {});
void test_mem_thread(int BufferSize, float iTestDuration, int iThreadIndex, DepartureList* departures = nullptr);

// The memory shared out between the threads, by thread count.
UINT64 ThreadedMemoryBudget(int numThreads);
// Each thread's share of the budget; half of it when the whole budget would
// not fit in the available memory, 0 when not even half would (noted in
// `departures`).
int ThreadedBufferSize(int numThreads, DepartureList* departures = nullptr);

// test_mem_threaded for a given share, its threads started by `start`.
double RunMemThreads(int iTestDuration, int numThreads, int BufferSize, WorkerThreads::ThreadStarter start,
                     const RunContext& context = {});
