// Read and write bandwidth over a buffer with plain 32-bit accesses.

#include <cstdlib>
#include <random>
#include <string>

#include "memory/MemoryFitCheck.h"
#include "memory/MemoryKernels.h"
#include "memory/MemoryWorkloads.h"
#include "timing/PerformanceTimer.h"
#include "timing/WorkloadClock.h"
#include "workers/HandOver.h"

namespace {

// 2^30 bytes, which still fits in an int.
const int BYTES_PER_BATCH = 1073741824;
const int LARGE_BUFFER_SIZE = 536870912;

// Random bytes touch every page before the clock starts, so page faults stay
// out of the measurement.
void FillBuffer(unsigned char* buffer, int BufferSize) {
    // The fixed seed gives the buffer the same contents on every run.
    std::minstd_rand rng(17);
    for (int i = 0; i < BufferSize; i++) buffer[i] = static_cast<unsigned char>(rng() & 0xFF);
}

}  // namespace

// Small buffers get many passes and large ones few, so that clock readings stay rare: 16384 bytes
// give 65537 passes, 536870912 bytes give 3. Adding 1 keeps the count above zero for a buffer
// larger than a batch. `BufferSize` must not be 0.
int PassesPerBatch(int BufferSize) { return BYTES_PER_BATCH / BufferSize + 1; }

// The kernels are the only calls between the clock readings.
BandwidthLoopResult RunBandwidthLoop(size_t* MemBuffer, int NumberOfBlocks, int NumberOfReadsPerLoop,
                                     float iTestDuration, bool write) {
    INT64 NumbeOfCompleteBufferReads = 0;
    INT64 timerStart = getTimeNSec();
    INT64 timerEndTime = EndTimeAfterTruncatedSpan(timerStart, iTestDuration);
    INT64 timerStop = 0;
    // The clock is read only after a whole batch, so at least one batch runs however short the
    // duration, and the last one may end past the deadline. The rate stays right because the
    // caller divides by the time from timerStart to timerStop, not by the requested duration.
    do {
        if (write) {
            for (int i = 0; i < NumberOfReadsPerLoop; i++) tests_memASM_write_block(MemBuffer, NumberOfBlocks, i);
        } else {
            for (int i = 0; i < NumberOfReadsPerLoop; i++) tests_memASM_read_block(MemBuffer, NumberOfBlocks);
        }
        NumbeOfCompleteBufferReads += NumberOfReadsPerLoop;
        timerStop = getTimeNSec();
    } while (timerStop < timerEndTime);
    return BandwidthLoopResult{NumbeOfCompleteBufferReads, timerStart, timerStop};
}

// For example, 3 passes over 536870912 bytes in 0.5 s are 1536 MiB, so 3072 MiB/s. The steps are
// in float, so large byte counts are rounded to about seven significant digits.
double BandwidthMiBPerSecond(INT64 NumbeOfCompleteBufferReads, int BufferSize, double timeElapsed) {
    float BytesCopied = static_cast<float>(NumbeOfCompleteBufferReads) * static_cast<float>(BufferSize);
    float MegaBytesCopied = BytesCopied / 1048576.0f;
    float MegaBytesPerSecond = static_cast<float>(MegaBytesCopied / timeElapsed);
    return MegaBytesPerSecond;
}

// Allocates and fills the buffer, runs the timed loop and turns its pass count into MiB per
// second. Returns 0 when there is no usable buffer, and then writes nothing to m_out.
double test_mem_block_linear_access(int BufferSize, float iTestDuration, bool write, bool threadedTest,
                                    int iThreadIndex, DepartureList* departures) {
    // A negative size becomes 0 here; converted directly to size_t it would turn into a huge
    // request.
    size_t bytes = BufferSize > 0 ? static_cast<size_t>(BufferSize) : 0;
    size_t* MemBuffer = static_cast<size_t*>(AllocateWithFallback(bytes, bytes / 2, departures));
    // Taken back from `bytes` so that the block count, batch size, fill and rate below all rest on
    // the same size.
    BufferSize = static_cast<int>(bytes);
    // The kernels need at least one word: they decrement before they test.
    if (MemBuffer != nullptr && BufferSize < 4) {
        std::free(MemBuffer);
        MemBuffer = nullptr;
    }
    if (MemBuffer == nullptr) return 0;
    // The kernels count in 32-bit words, although the pointer type is size_t: 16384 bytes are 4096
    // blocks.
    int NumberOfBlocks = BufferSize / 4;
    int NumberOfReadsPerLoop = PassesPerBatch(BufferSize);
    FillBuffer(reinterpret_cast<unsigned char*>(MemBuffer), BufferSize);
    // Waits only once the buffer is filled, so that preparation stays out of the period the
    // threads share.
    if (threadedTest) WaitForCommonStart(iThreadIndex);

    BandwidthLoopResult run = RunBandwidthLoop(MemBuffer, NumberOfBlocks, NumberOfReadsPerLoop, iTestDuration, write);
    INT64 NumbeOfCompleteBufferReads = run.NumbeOfCompleteBufferReads;
    double timeElapsed = SecondsBetween(run.timerStart, run.timerStop);
    std::free(MemBuffer);

    double MegaBytesPerSecond = BandwidthMiBPerSecond(NumbeOfCompleteBufferReads, BufferSize, timeElapsed);
    Logger(std::string(write ? "Memory write: " : "Memory read: ") + std::to_string(NumbeOfCompleteBufferReads) +
           " passes over " + std::to_string(BufferSize) + " bytes in " + std::to_string(timeElapsed) + " s");
    // One stream per source: threads of the threaded test would write it at
    // once, so their caller writes the total instead.
    if (!threadedTest) m_out << MegaBytesPerSecond;
    return MegaBytesPerSecond;
}

// Averages the read rate over buffers that double from 16 KiB to 8 MiB, which makes 10 sizes; a
// duration of 10 s gives each 1 s. A size that yields 0 still counts in the divisor and lowers the
// mean. Each size also writes its own rate to m_out, while the mean is only returned.
double test_mem_read_c(int iTestDuration, DepartureList* departures) {
    const int MinBlockSize = 16384;
    const int MaxBlockSize = 8388608;
    int TotalSteps = 0;
    for (int size = MinBlockSize; size <= MaxBlockSize; size *= 2) TotalSteps++;
    // Every size gets the same share of the duration and the same weight.
    float subTestDuration = static_cast<float>(iTestDuration) / static_cast<float>(TotalSteps);
    double test_res = 0;
    for (int testBlockSize = MinBlockSize; testBlockSize <= MaxBlockSize; testBlockSize *= 2) {
        test_res += test_mem_block_linear_access(testBlockSize, subTestDuration, false, false, 0, departures);
    }
    return test_res / TotalSteps;
}

// A single 512 MiB buffer gets the whole duration, unlike the sweep over sizes in test_mem_read_c.
double test_mem_read_l(int iTestDuration, DepartureList* departures) {
    return test_mem_block_linear_access(LARGE_BUFFER_SIZE, static_cast<float>(iTestDuration), false, false, 0,
                                        departures);
}

// Differs from test_mem_read_l only in the write flag, so both ask for the same buffer size and
// their rates can be compared.
double test_mem_write(int iTestDuration, DepartureList* departures) {
    return test_mem_block_linear_access(LARGE_BUFFER_SIZE, static_cast<float>(iTestDuration), true, false, 0,
                                        departures);
}
