/*
 * Checks the memory bandwidth workload: how many passes make a batch, how passes become a rate,
 * what the write loop leaves behind, and when a run shrinks, refuses or waits. A time limit of
 * zero ends a run after one batch, so its pass count is known and can be looked up in the log.
 * Pretended amounts of free memory steer the choice of buffer size.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "memory/MemoryWorkloads.h"
#include "results/Baseline.h"
#include "support/MemoryTestSupport.h"
#include "workers/SharedMemoryTable.h"

namespace {

TEST(Bandwidth, EveryBatchMovesMoreThanOneGibibyte) {
    struct Case {
        int bufferSize;
        int passes;
    };
    // The passes are 1 GiB divided by the size, plus one: 1073741824 / 16384 + 1 = 65537. The
    // extra pass takes the batch over 1 GiB.
    const Case cases[] = {
        {16384, 65537},  {32768, 32769}, {65536, 16385}, {131072, 8193}, {262144, 4097}, {524288, 2049},
        {1048576, 1025}, {2097152, 513}, {4194304, 257}, {8388608, 129}, {268435456, 5}, {536870912, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(PassesPerBatch(c.bufferSize), c.passes) << c.bufferSize;
}

TEST(Bandwidth, RateCountsWholePassesInSinglePrecision) {
    // Three passes of 512 MiB are 1536 MiB, moved in half a second.
    EXPECT_DOUBLE_EQ(BandwidthMiBPerSecond(3, 536870912, 0.5), 3072.0);
    // A size that is not a multiple of 4 is still counted whole.
    EXPECT_FLOAT_EQ(static_cast<float>(BandwidthMiBPerSecond(1048576, 1027, 1.0)), 1027.0f);
    // Single precision: 10 passes of 3 bytes in 3 s is not exactly 10/1048576.
    EXPECT_EQ(BandwidthMiBPerSecond(10, 3, 3.0), static_cast<float>((30.0f / 1048576.0f) / 3.0));
}

TEST(Bandwidth, AStoreBatchLeavesTheLastPassIndexInEveryWord) {
    std::vector<size_t> buffer(64, 0);
    int words = static_cast<int>(buffer.size() * sizeof(size_t) / 4);
    // The passes are numbered 0 to 4 and each stores its own number, so 4 remains in every word.
    BandwidthLoopResult run = RunBandwidthLoop(buffer.data(), words, 5, 0.0f, true);
    EXPECT_EQ(run.NumbeOfCompleteBufferReads, 5);
    const uint32_t* asWords = reinterpret_cast<const uint32_t*>(buffer.data());
    for (int i = 0; i < words; i++) ASSERT_EQ(asWords[i], 4u) << "word " << i;
}

TEST(Bandwidth, ARunPastItsDeadlineStillCompletesOneBatch) {
    ScratchWorkingDirectory scratch;
    EXPECT_GT(test_mem_block_linear_access(16384, 0.0f, false, false, 0), 0.0);
    EXPECT_GT(test_mem_block_linear_access(16384, 0.0f, true, false, 0), 0.0);
    EXPECT_NE(LogText().find("Memory read: 65537 passes over 16384 bytes"), std::string::npos) << LogText();
    EXPECT_NE(LogText().find("Memory write: 65537 passes over 16384 bytes"), std::string::npos);
}

TEST(Bandwidth, TakesTheHalfSizeBufferEarlyWhenTheFullOneWouldNotFit) {
    ScratchWorkingDirectory scratch;
    {
        // 40000 bytes hold 32768 but not 65536. In whole MiB that is 0, hence the figure in the
        // message.
        PretendMemAvailable available(40000);
        EXPECT_GT(test_mem_block_linear_access(65536, 0.0f, false, false, 0), 0.0);
    }
    std::string log = LogText();
    EXPECT_NE(log.find("Memory test: 65536 bytes do not fit in the 0 MiB available; using 32768 bytes"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Memory read: 32769 passes over 32768 bytes"), std::string::npos) << log;
}

TEST(Bandwidth, ReturnsZeroWhenNotEvenHalfWouldFit) {
    ScratchWorkingDirectory scratch;
    PretendMemAvailable available(20000);
    EXPECT_EQ(test_mem_block_linear_access(65536, 0.0f, false, false, 0), 0.0);
    EXPECT_NE(LogText().find("Memory test: 65536 bytes do not fit in the 0 MiB available; not running"),
              std::string::npos);
}

TEST(Bandwidth, TooSmallABufferForOneWordIsNoRun) {
    EXPECT_EQ(test_mem_block_linear_access(3, 0.0f, false, false, 0), 0.0);
    EXPECT_EQ(test_mem_block_linear_access(0, 0.0f, true, false, 0), 0.0);
}

TEST(Bandwidth, AThreadedRunAnnouncesItselfAndWaitsForTheStart) {
    Baseline record;  // maps the shared table
    // The flags live in the shared table. A start flag left set would release the worker early,
    // and a ready flag left set would end the wait below before the worker had announced itself.
    SetFlag(mTable->bStart, false);
    SetFlag(mTable->bExitAll, false);
    SetFlag(mTable->bProcessReady[3], false);
    double rate = -1;
    std::thread worker([&rate] { rate = test_mem_block_linear_access(16384, 0.0f, false, true, 3); });
    while (!ReadFlag(mTable->bProcessReady[3])) {}
    SetFlag(mTable->bStart, true);
    // Joining first makes it valid to read the rate, a plain double written by the other thread.
    worker.join();
    EXPECT_GT(rate, 0.0);
}

}  // namespace
