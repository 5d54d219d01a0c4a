/*
 * Checks how the threaded memory test sizes its buffers, runs its threads and adds up their rates.
 * The sizing tests set the amount of available memory themselves, so the expected shares do not
 * depend on the machine. The run tests start real threads through a replaceable starter and then
 * look in the shared table, which holds a rate and flags under each thread's index, once
 * RunMemThreads has returned.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <system_error>

#include "memory/MemoryWorkloads.h"
#include "results/Baseline.h"
#include "memory/MemoryFitCheck.h"
#include "support/MemoryTestSupport.h"
#include "workers/SharedMemoryTable.h"

namespace {

const int SMALL_BUFFER = 16384;

class ThreadedMemory : public ::testing::Test {
protected:
    Baseline mRecord;  // maps the shared table
};

TEST_F(ThreadedMemory, SharesTheBudgetEvenlyBetweenTheThreads) {
    struct Case {
        int threads;
        int bufferSize;
    };
    // The budget steps up with the thread count: 512 MiB at 31 threads, 1 GiB at 32 and 64, 2 GiB
    // from 65. Shares round down, so 3 threads get 536870912 / 3 = 178956970 bytes each.
    const Case cases[] = {
        {1, 536870912}, {3, 178956970}, {4, 134217728}, {31, 17318416},
        {32, 33554432}, {64, 16777216}, {65, 33038209}, {256, 8388608},
    };
    PretendMemAvailable plenty(int64_t{64} << 30);
    for (const Case& c : cases) EXPECT_EQ(ThreadedBufferSize(c.threads), c.bufferSize) << c.threads;
}

TEST_F(ThreadedMemory, HalvesEveryShareWhenTheWholeBudgetWouldNotFit) {
    ScratchWorkingDirectory scratch;
    {
        // Four full shares need 512 MiB; four halves of 64 MiB need 256 MiB, which fits in 300 MiB
        // but not in the 200 MiB below.
        PretendMemAvailable available(300 * 1048576);
        EXPECT_EQ(ThreadedBufferSize(4), 67108864);
    }
    {
        PretendMemAvailable available(200 * 1048576);
        EXPECT_EQ(ThreadedBufferSize(4), 0);
        EXPECT_EQ(test_mem_threaded(0, 4), 0.0);
    }
    EXPECT_NE(LogText().find("Memory threaded: 536870912 bytes for 4 threads do not fit in the 300 MiB "
                             "available; each thread uses half its share"),
              std::string::npos)
        << LogText();
}

TEST_F(ThreadedMemory, SumsTheRatesOfThreadsStartedTogether) {
    double total = RunMemThreads(0, 2, SMALL_BUFFER, WorkerThreads::StartThread);
    double first = ReadRate(mTable->dRes[0]);
    double second = ReadRate(mTable->dRes[1]);
    EXPECT_GT(first, 0.0);
    EXPECT_GT(second, 0.0);
    EXPECT_DOUBLE_EQ(total, first + second);
    EXPECT_TRUE(ReadFlag(mTable->bProcessReady[0]) && ReadFlag(mTable->bProcessReady[1]));
}

TEST_F(ThreadedMemory, AThreadWithoutABufferCountsAsReadyAndZero) {
    // The first thread to look finds no memory, the other finds plenty.
    std::atomic<int> looks{0};
    double total;
    {
        // Either thread may look first, so the counter is atomic and the checks below accept the
        // zero rate in either slot.
        StandInFor<int64_t()> available(MemAvailableSeam(),
                                        [&looks] { return looks++ == 0 ? int64_t{0} : int64_t{-1}; });
        total = RunMemThreads(0, 2, SMALL_BUFFER, WorkerThreads::StartThread);
    }
    double first = ReadRate(mTable->dRes[0]);
    double second = ReadRate(mTable->dRes[1]);
    EXPECT_TRUE((first == 0) != (second == 0)) << first << " " << second;
    EXPECT_DOUBLE_EQ(total, first + second);
    EXPECT_GT(total, 0.0);
}

TEST_F(ThreadedMemory, NoThreadWithABufferGivesZeroWithoutWaitingForEver) {
    PretendMemAvailable none(0);
    EXPECT_EQ(RunMemThreads(0, 3, SMALL_BUFFER, WorkerThreads::StartThread), 0.0);
    for (int i = 0; i < 3; i++) EXPECT_TRUE(ReadFlag(mTable->bProcessComplete[i]));
}

std::thread FailSecondThread(int index, std::function<void()> run) {
    // The error std::thread itself throws when the system cannot start another thread. Index 0 is
    // already running by then, which leaves the run a thread to join.
    if (index == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return WorkerThreads::StartThread(index, std::move(run));
}

TEST_F(ThreadedMemory, AThreadThatCannotBeStartedAbandonsTheRunAfterJoiningTheOthers) {
    EXPECT_EQ(RunMemThreads(0, 3, SMALL_BUFFER, FailSecondThread), 0.0);
    EXPECT_TRUE(ReadFlag(mTable->bExitAll));
    // Joined, so it has finished its timed pass and posted.
    EXPECT_TRUE(ReadFlag(mTable->bProcessComplete[0]));
    EXPECT_GT(ReadRate(mTable->dRes[0]), 0.0);
}

TEST_F(ThreadedMemory, ThreadCountsOutsideTheTableAreNoRun) {
    EXPECT_EQ(test_mem_threaded(0, 0), 0.0);
    EXPECT_EQ(test_mem_threaded(0, MAX_TEST_WORKERS + 1), 0.0);
}

}  // namespace
