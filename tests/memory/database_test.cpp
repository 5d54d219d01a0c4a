#include "memory/Database.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "results/Baseline.h"
#include "support/ChildProcesses.h"
#include "support/MemoryTestSupport.h"
#include "timing/PerformanceTimer.h"
#include "workers/SharedMemoryTable.h"

namespace {

const UINT64 ALL_QUERY_CREDITS = 32152 + 32558 + 32606;
// Every row of the rounds below has a slot of its own: the rounds index the
// data modulo the full table's slot count.
const DWORD SMALL_SLOTS = 2000;

// Rows among the first `rows` inserted whose name starts with one of the
// letters from `first` to `last`.
DWORD RowsStartingWith(const DatabaseTestData& data, DWORD rows, char first, char last) {
    DWORD matching = 0;
    for (DWORD row = 0; row < rows; row++) {
        char letter = data.pszOrigRandArray[(row % data.NameSlots) * NameSlotSize];
        if (letter >= first && letter <= last) matching++;
    }
    return matching;
}

class DatabaseRounds : public ::testing::Test {
protected:
    void SetUp() override {
        GenerateDatabaseData(SMALL_SLOTS, mData);
        ASSERT_EQ(sqlite3_open(":memory:", &mDb), SQLITE_OK);
    }
    void TearDown() override { sqlite3_close(mDb); }

    DatabaseTestData mData;
    sqlite3* mDb = nullptr;
};

TEST_F(DatabaseRounds, NamesAreCapitalsAToOInFiftyByteSlots) {
    for (DWORD slot = 0; slot < SMALL_SLOTS; slot++) {
        const char* name = &mData.pszOrigRandArray[slot * NameSlotSize];
        for (int j = 0; j < NameSlotSize - 1; j++) ASSERT_TRUE(name[j] >= 'A' && name[j] <= 'O') << slot;
        ASSERT_EQ(name[NameSlotSize - 1], 0);
    }
    EXPECT_EQ(std::memcmp(mData.blobData, mData.pszOrigRandArray.get(), BlobSize), 0);
    DatabaseTestData again;
    GenerateDatabaseData(SMALL_SLOTS, again);
    EXPECT_EQ(std::memcmp(again.pszOrigRandArray.get(), mData.pszOrigRandArray.get(), SMALL_SLOTS * NameSlotSize), 0);
    EXPECT_EQ(std::memcmp(again.RandomDWords.get(), mData.RandomDWords.get(), SMALL_SLOTS * sizeof(DWORD)), 0);
}

// Every round but the last is complete: all its rows and all three credits.
// The last ends either after its first query or complete. Each complete
// round dropped its table, or the next one could not have created it.
TEST_F(DatabaseRounds, EveryCompletedRoundCreditsItsRowsAndAllThreeQueries) {
    const DWORD rows = 250;
    DatabaseRoundsResult run = RunDatabaseRounds(mDb, mData, rows, 1);
    ASSERT_FALSE(run.stoppedOnError);
    ASSERT_EQ(run.TotalOperations_Insert % rows, 0u);
    UINT64 rounds = run.TotalOperations_Insert / rows;
    ASSERT_GE(rounds, 2u);
    UINT64 lastRoundCredits = run.TotalOperations_Query - (rounds - 1) * ALL_QUERY_CREDITS;
    if (lastRoundCredits == ALL_QUERY_CREDITS) {
        // The callback saw every row the LIKE patterns match, once.
        EXPECT_EQ(run.CurOperations_Query, RowsStartingWith(mData, rows, 'A', 'L'));
    } else {
        EXPECT_EQ(lastRoundCredits, 32152u);
        EXPECT_EQ(run.CurOperations_Query, RowsStartingWith(mData, rows, 'A', 'D'));
    }
    EXPECT_GE(run.timerStop - run.timerStart, NSEC_PER_SEC);
    // So a full round of the real table counts 218,890 operations.
    EXPECT_EQ(MaxItemsToInsert + ALL_QUERY_CREDITS, 218890u);
}

TEST_F(DatabaseRounds, TimeRunningOutInTheFirstQueryCountsRowsAndOneCredit) {
    DatabaseRoundsResult run = RunDatabaseRounds(mDb, mData, 250, 0);
    ASSERT_FALSE(run.stoppedOnError);
    EXPECT_EQ(run.TotalOperations_Insert, 250u);
    EXPECT_EQ(run.TotalOperations_Query, 32152u);
}

TEST_F(DatabaseRounds, AQueryMatchingNoRowsStillEarnsItsCredit) {
    for (DWORD slot = 0; slot < SMALL_SLOTS; slot++) mData.pszOrigRandArray[slot * NameSlotSize] = 'M';
    DatabaseRoundsResult run = RunDatabaseRounds(mDb, mData, 250, 0);
    EXPECT_EQ(run.CurOperations_Query, 0u);
    EXPECT_EQ(run.TotalOperations_Query, 32152u);
}

TEST_F(DatabaseRounds, SQLiteErrorsStopTheRounds) {
    // The table already exists: the round's CREATE fails.
    ASSERT_EQ(sqlite3_exec(mDb, "CREATE TABLE ox_mem_test_db (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    DatabaseRoundsResult run = RunDatabaseRounds(mDb, mData, 10, 0);
    EXPECT_TRUE(run.stoppedOnError);
    EXPECT_EQ(run.TotalOperations_Insert, 0u);
}

int DenyInserts(void*, int action, const char*, const char*, const char*, const char*) {
    return action == SQLITE_INSERT ? SQLITE_DENY : SQLITE_OK;
}

TEST_F(DatabaseRounds, AnInsertThatCannotBePreparedStopsTheRounds) {
    sqlite3_set_authorizer(mDb, DenyInserts, nullptr);
    DatabaseRoundsResult run = RunDatabaseRounds(mDb, mData, 10, 0);
    EXPECT_TRUE(run.stoppedOnError);
    EXPECT_EQ(run.TotalOperations_Insert, 0u);
    // Nothing was left unfinalized: the connection closes.
    EXPECT_EQ(sqlite3_close(mDb), SQLITE_OK);
    mDb = nullptr;
}

TEST(DatabaseCallback, CountsOneRowPerCallAndContinues) {
    DWORD rows = 41;
    EXPECT_EQ(sqlite_callback(&rows, 0, nullptr, nullptr), 0);
    EXPECT_EQ(rows, 42u);
}

// The estimate is the peak measured on this architecture plus the margin;
// a smaller worker is reserved its own data and its share of the rest.
TEST(DatabaseMemory, EstimateIsTheMeasuredPeakWithItsMargin) {
    const double peak = static_cast<double>(MeasuredDatabaseWorkerPeakBytes());
    EXPECT_GT(peak, 300.0 * 1048576);
    EXPECT_NEAR(static_cast<double>(FULL_DATABASE_WORKLOAD.MemoryBytes()), peak * (1 + DATABASE_WORKER_MARGIN), 1.0);
    const double dataBytes = 100.0 * (NameSlotSize + 4);
    const double fullDataBytes = NumRandomDWords * (NameSlotSize + 4.0);
    const double expected =
        (dataBytes + (peak - fullDataBytes) * 2000 / MaxItemsToInsert) * (1 + DATABASE_WORKER_MARGIN);
    const DatabaseWorkload small = {100, 2000};
    EXPECT_NEAR(static_cast<double>(small.MemoryBytes()), expected, 1.0);
}

TEST(DatabaseMemory, RunsFewerWorkersWhenNotAllWouldFit) {
    ScratchWorkingDirectory scratch;
    const int64_t perWorker = static_cast<int64_t>(FULL_DATABASE_WORKLOAD.MemoryBytes());
    {
        PretendMemAvailable available(perWorker * 3 + 1000);
        EXPECT_EQ(DatabaseWorkersThatFit(4, FULL_DATABASE_WORKLOAD), 3);
        EXPECT_EQ(DatabaseWorkersThatFit(2, FULL_DATABASE_WORKLOAD), 2);
    }
    {
        PretendMemAvailable available(perWorker - 1);
        EXPECT_EQ(DatabaseWorkersThatFit(1, FULL_DATABASE_WORKLOAD), 0);
        EXPECT_EQ(TestDatabaseOperations(1, 1), 0.0);
    }
    std::string expected = "Memory database: 4 workers of " + std::to_string(perWorker / 1048576) +
                           " MiB do not fit in the " + std::to_string((perWorker * 3 + 1000) / 1048576) +
                           " MiB available; running 3";
    EXPECT_NE(LogText().find(expected), std::string::npos) << LogText();
    EXPECT_TRUE(NoChildrenLeft());
}

// Real worker processes on a small table, so that a round takes moments
// even under emulation.
const DatabaseWorkload SMALL_WORKLOAD = {SMALL_SLOTS, 2000};

class DatabaseWorkers : public ::testing::Test {
protected:
    Baseline mRecord;  // maps the shared table
};

TEST_F(DatabaseWorkers, EachWorkerPostsItsRateAndIsReaped) {
    double result = RunDatabaseWorkers(1, 2, SMALL_WORKLOAD, nullptr);
    EXPECT_GT(ReadRate(mTable->dRes[0]), 0.0);
    EXPECT_GT(ReadRate(mTable->dRes[1]), 0.0);
    EXPECT_DOUBLE_EQ(result, ReadRate(mTable->dRes[0]) + ReadRate(mTable->dRes[1]));
    EXPECT_TRUE(NoChildrenLeft());
}

TEST_F(DatabaseWorkers, TheFullSizedTestRunsOneWorker) {
#ifdef OMBRIX_TESTS_EMULATED
    GTEST_SKIP() << "a round of the full table takes about a minute under qemu; the small workers cover the protocol";
#endif
    double result = TestDatabaseOperations(1, 1);
    EXPECT_GT(result, 0.0);
    EXPECT_DOUBLE_EQ(result, ReadRate(mTable->dRes[0]));
    EXPECT_TRUE(NoChildrenLeft());
}

// While alive, this process and the children it forks cannot grow their
// address space by more than `headroom` bytes, whatever the overcommit mode.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(rlim_t headroom) {
        getrlimit(RLIMIT_AS, &mPrevious);
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlimit limit = mPrevious;
        limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
        setrlimit(RLIMIT_AS, &limit);
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &mPrevious); }

private:
    rlimit mPrevious{};
};

TEST_F(DatabaseWorkers, AWorkerWithoutItsDataCountsAsZero) {
    // Far more names than the worker may have; the early memory check is
    // bypassed so that the worker itself fails to allocate.
    PretendMemAvailable unknown(-1);
    const DatabaseWorkload huge = {0xFFFFFFFFu, 2000};
    double result = -1;
    {
        AddressSpaceLimit limit(256 * 1048576);
        result = RunDatabaseWorkers(1, 1, huge, nullptr);
    }
    EXPECT_EQ(result, 0.0);
    EXPECT_FALSE(ReadFlag(mTable->bProcessReady[0]));
    EXPECT_TRUE(NoChildrenLeft());
}

TEST_F(DatabaseWorkers, AWorkerKilledMidRunCountsAsZeroAndTheParentReturnsPromptly) {
    SetFlag(mTable->bStart, false);
    std::atomic<INT64> startSeenAt{0};
    std::atomic<pid_t> killed{-1};
    std::thread killer([&] {
        // Wait for the start signal, then kill the worker while it runs.
        while (!ReadFlag(mTable->bStart)) usleep(1000);
        startSeenAt = getTimeNSec();
        pid_t worker = FindChild();
        if (worker > 0 && kill(worker, SIGKILL) == 0) killed = worker;
    });
    double result = RunDatabaseWorkers(1, 1, SMALL_WORKLOAD, nullptr);
    INT64 returnedAt = getTimeNSec();
    killer.join();
    ASSERT_GT(killed.load(), 0) << "no worker found to kill";
    EXPECT_EQ(result, 0.0);
    // The parent sleeps the 1 s duration, then notices the dead worker.
    EXPECT_LT(returnedAt - startSeenAt.load(), 2 * NSEC_PER_SEC);
    EXPECT_TRUE(NoChildrenLeft());
}

TEST_F(DatabaseWorkers, AFailedForkKillsAndReapsTheWorkersAlreadyStarted) {
    ResetForkCalls();
    INT64 start = getTimeNSec();
    EXPECT_EQ(RunDatabaseWorkers(5, 2, FULL_DATABASE_WORKLOAD, FailSecondFork), 0.0);
    // Returned without waiting out the duration or the first worker's data.
    EXPECT_LT(getTimeNSec() - start, 5 * NSEC_PER_SEC);
    EXPECT_TRUE(ReadFlag(mTable->bExitAll));
    EXPECT_TRUE(NoChildrenLeft());
}

// The first worker stops itself (SIGSTOP) as soon as it is forked, before it
// is ready; the others run on.
pid_t FirstWorkerStopsAtOnce() {
    bool first = ++ForkCalls() == 1;
    pid_t pid = fork();
    if (pid == 0 && first) raise(SIGSTOP);
    return pid;
}

// A stopped worker holds neither wait for ever: each ends at ten durations,
// the workers are killed and reaped, and the run delivers nothing.
TEST_F(DatabaseWorkers, AStoppedWorkerEndsTheRunAtTheDeadline) {
    ResetForkCalls();
    INT64 start = getTimeNSec();
    EXPECT_EQ(RunDatabaseWorkers(1, 2, SMALL_WORKLOAD, FirstWorkerStopsAtOnce), 0.0) << "stopped before ready";
    INT64 took = getTimeNSec() - start;
    EXPECT_GE(took, 10 * NSEC_PER_SEC);
    EXPECT_LT(took, 30 * NSEC_PER_SEC);
    EXPECT_FALSE(ReadFlag(mTable->bStart)) << "the other worker was never released";
    EXPECT_TRUE(NoChildrenLeft());

    SetFlag(mTable->bStart, false);
    std::atomic<pid_t> stopped{-1};
    std::thread stopper([&] {
        while (!ReadFlag(mTable->bStart)) usleep(1000);
        pid_t worker = FindChild();
        if (worker > 0 && kill(worker, SIGSTOP) == 0) stopped = worker;
    });
    start = getTimeNSec();
    EXPECT_EQ(RunDatabaseWorkers(1, 2, SMALL_WORKLOAD, nullptr), 0.0) << "stopped after the start";
    took = getTimeNSec() - start;
    stopper.join();
    ASSERT_GT(stopped.load(), 0) << "no worker found to stop";
    EXPECT_GE(took, 10 * NSEC_PER_SEC);
    EXPECT_LT(took, 30 * NSEC_PER_SEC);
    EXPECT_TRUE(NoChildrenLeft());
}

}  // namespace
