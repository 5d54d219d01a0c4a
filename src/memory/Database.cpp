// Database operations: every worker process builds, queries and drops a
// table of about 128 MiB in its own in-memory SQLite database, round after
// round, and reports thousands of operations per second.

#include "memory/Database.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "evidence/Departures.h"
#include "memory/MemoryFitCheck.h"
#include "timing/PerformanceTimer.h"
#include "timing/WorkloadClock.h"
#include "workers/Coordinator.h"
#include "workers/HandOver.h"
#include "workers/SharedMemoryTable.h"
#include "workers/WorkerProcesses.h"

namespace {

const char* const CREATE_TABLE =
    "CREATE TABLE `ox_mem_test_db` (`firstname` VARCHAR(50), `lastname` VARCHAR(50), `number` INTEGER, "
    "`data` BLOB(1000)); ";
const char* const INSERT_ROW = "INSERT INTO ox_mem_test_db VALUES (?1, ?2, ?3, ?4)";
const char* const BEGIN_TRANSACTION = "BEGIN TRANSACTION";
const char* const END_TRANSACTION = "END TRANSACTION";
const char* const DROP_TABLE = "DROP TABLE `ox_mem_test_db`;";
// printf-style templates: each "%%" becomes the LIKE wildcard "%".
const char* const QUERY_TEMPLATES[3] = {
    "SELECT * FROM ox_mem_test_db WHERE firstname LIKE 'A%%' OR firstname LIKE 'B%%' OR firstname LIKE 'C%%' OR "
    "firstname LIKE 'D%%'",
    "SELECT * FROM ox_mem_test_db WHERE firstname LIKE 'E%%' OR firstname LIKE 'F%%' OR firstname LIKE 'G%%' OR "
    "firstname LIKE 'H%%'",
    "SELECT * FROM ox_mem_test_db WHERE firstname LIKE 'I%%' OR firstname LIKE 'J%%' OR firstname LIKE 'K%%' OR "
    "firstname LIKE 'L%%'",
};
const int SQL_COMMAND_SIZE = 512;
const int NAME_LENGTH = NameSlotSize - 1;
const DWORD MIN_NAME_SLOTS = BlobSize / NameSlotSize;

bool Execute(sqlite3* dbHandle, const char* sql, int (*callback)(void*, int, char**, char**) = nullptr,
             void* callbackData = nullptr) {
    char* szErrMsg = nullptr;
    int rc = sqlite3_exec(dbHandle, sql, callback, callbackData, &szErrMsg);
    sqlite3_free(szErrMsg);
    return rc == SQLITE_OK;
}

// The round's rows, all in the open transaction; false on the first insert
// that does not complete.
bool InsertRows(sqlite3_stmt* compiledStatement, const DatabaseTestData& data, DWORD rowsPerRound, DWORD& operations) {
    DWORD operationsEnd = operations + rowsPerRound;
    for (; operations < operationsEnd; operations++) {
        DWORD slot = operations % data.NameSlots;
        int stringIndex = static_cast<int>(slot) * NameSlotSize;
        const char* name = data.pszOrigRandArray.get() + stringIndex;
        sqlite3_bind_text(compiledStatement, 1, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(compiledStatement, 2, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(compiledStatement, 3, static_cast<sqlite3_int64>(data.RandomDWord(slot)));
        sqlite3_bind_blob(compiledStatement, 4, data.blobData, BlobSize, SQLITE_STATIC);
        if (sqlite3_step(compiledStatement) != SQLITE_DONE) return false;
        sqlite3_clear_bindings(compiledStatement);
        sqlite3_reset(compiledStatement);
    }
    return true;
}

// Creates and fills the table in one transaction with a statement prepared
// once and re-bound for every row.
bool FillTable(sqlite3* dbHandle, const DatabaseTestData& data, DWORD rowsPerRound, DatabaseCounters& counters) {
    if (!Execute(dbHandle, CREATE_TABLE)) return false;
    DWORD operations = 0;
    char sqlCommandStr[SQL_COMMAND_SIZE];
    std::snprintf(sqlCommandStr, sizeof(sqlCommandStr), "%s", INSERT_ROW);
    sqlite3_stmt* compiledStatement = nullptr;
    if (sqlite3_prepare_v2(dbHandle, sqlCommandStr, SQL_COMMAND_SIZE, &compiledStatement, nullptr) != SQLITE_OK ||
        compiledStatement == nullptr) {
        sqlite3_finalize(compiledStatement);
        return false;
    }
    bool filled = Execute(dbHandle, BEGIN_TRANSACTION) && InsertRows(compiledStatement, data, rowsPerRound, operations);
    if (filled) {
        counters.TotalOperations_Insert += operations;
        filled = Execute(dbHandle, END_TRANSACTION);
    }
    // Finalized on every path, so that the connection can always be closed.
    sqlite3_finalize(compiledStatement);
    return filled;
}

// Runs a query with the row-counting callback; it earns its fixed credit
// when it succeeds, however many rows matched.
void RunCreditedQuery(sqlite3* dbHandle, int query, DatabaseCounters& counters) {
    char sqlCommandStr[SQL_COMMAND_SIZE];
    std::snprintf(sqlCommandStr, sizeof(sqlCommandStr), QUERY_TEMPLATES[query]);
    if (Execute(dbHandle, sqlCommandStr, sqlite_callback, &counters.CurOperations_Query)) {
        counters.TotalOperations_Query += QueryCredits[query];
    }
}

// The measured part of a worker after the start signal; false when it
// stopped on an SQLite error and so has no result.
bool RunDatabaseRounds(int iTestDuration, const DatabaseTestData& data, DWORD rowsPerRound, double& result) {
    sqlite3* dbHandle = nullptr;
    if (sqlite3_open(":memory:", &dbHandle) != SQLITE_OK) {
        sqlite3_errmsg(dbHandle);
        sqlite3_close(dbHandle);
        return false;
    }
    DatabaseCounters counters;
    INT64 timerStart = getTimeNSec();
    INT64 timerEndTime = EndTimeAfter(timerStart, iTestDuration);
    RoundEnd end = RoundEnd::Completed;
    do {
        end = RunDatabaseRound(dbHandle, data, rowsPerRound, timerEndTime, counters);
    } while (end == RoundEnd::Completed && counters.timerStop < timerEndTime);
    sqlite3_close(dbHandle);
    if (end == RoundEnd::Failed) return false;

    UINT64 totalOps = counters.TotalOperations_Query + counters.TotalOperations_Insert;
    double timeElapsed = SecondsBetween(timerStart, counters.timerStop);
    result = totalOps / timeElapsed / 1000;
    Logger("Memory database: " + std::to_string(totalOps) + " operations in " + std::to_string(timeElapsed) + " s");
    m_out << counters.CurOperations_Query << result;
    return true;
}

}  // namespace

DWORD DatabaseTestData::RandomDWord(DWORD index) const {
    DWORD word;
    std::memcpy(&word, RandomData.get() + static_cast<size_t>(index) * sizeof(DWORD), sizeof(DWORD));
    return word;
}

namespace {

// An array of count items of itemSize bytes; bad_alloc when its size does
// not even fit in size_t (a 32-bit machine asked for a huge set).
template <typename T>
T* NewArray(DWORD count, size_t itemSize) {
    UINT64 bytes = static_cast<UINT64>(count) * itemSize;
    if (bytes > SIZE_MAX) throw std::bad_alloc();
    return new T[static_cast<size_t>(bytes)];
}

}  // namespace

void GenerateDatabaseData(DWORD NameSlots, DatabaseTestData& data) {
    if (NameSlots < MIN_NAME_SLOTS) NameSlots = MIN_NAME_SLOTS;  // the blob copies the first 1000 bytes
    data.NameSlots = NameSlots;
    srand(777);
    data.pszOrigRandArray.reset(NewArray<char>(NameSlots, NameSlotSize));
    char* names = data.pszOrigRandArray.get();
    for (DWORD i = 0; i < NameSlots; i++) {
        char* slot = names + static_cast<size_t>(i) * NameSlotSize;
        for (int j = 0; j < NAME_LENGTH; j++) slot[j] = static_cast<char>('A' + (rand() % 15));
        slot[NAME_LENGTH] = 0;
    }
    std::memcpy(data.blobData, names, BlobSize);

    data.RandomData.reset(NewArray<unsigned char>(NameSlots, sizeof(DWORD)));
    srand(353);
    size_t randomBytes = static_cast<size_t>(NameSlots) * sizeof(DWORD);
    for (size_t i = 0; i < randomBytes; i++) data.RandomData[i] = static_cast<unsigned char>(rand() & 0xFF);
}

int sqlite_callback(void* data, int, char**, char**) {
    (*static_cast<DWORD*>(data))++;
    return 0;
}

RoundEnd RunDatabaseRound(sqlite3* dbHandle, const DatabaseTestData& data, DWORD rowsPerRound, INT64 timerEndTime,
                          DatabaseCounters& counters) {
    counters.CurOperations_Query = 0;
    if (!FillTable(dbHandle, data, rowsPerRound, counters)) return RoundEnd::Failed;

    Execute(dbHandle, BEGIN_TRANSACTION);
    RunCreditedQuery(dbHandle, 0, counters);
    // The only clock reading inside a round: a run may end after its first
    // query, leaving the other two, the transaction and the table behind.
    counters.timerStop = getTimeNSec();
    if (counters.timerStop > timerEndTime) return RoundEnd::TimeUp;
    RunCreditedQuery(dbHandle, 1, counters);
    RunCreditedQuery(dbHandle, 2, counters);
    Execute(dbHandle, END_TRANSACTION);

    if (!Execute(dbHandle, DROP_TABLE)) return RoundEnd::Failed;
    counters.timerStop = getTimeNSec();
    return RoundEnd::Completed;
}

UINT64 DatabaseWorkload::MemoryBytes() const {
    // SQLite needs far more than the rows' own bytes (pages, page cache,
    // the transaction's bookkeeping): a full-sized worker peaks at 403 MiB
    // resident, whatever the number of rounds, not at the 195 MiB of its
    // data and rows. The estimate errs a little above that.
    UINT64 tableBytes = static_cast<UINT64>(RowsPerRound) * AvgItemSize * 27 / 10;
    return static_cast<UINT64>(NameSlots) * (NameSlotSize + sizeof(DWORD)) + tableBytes;
}

void RunDatabaseWorker(int iTestDuration, int iThreadIndex, const DatabaseWorkload& workload) {
    try {
        DatabaseTestData data;
        GenerateDatabaseData(workload.NameSlots, data);
        // Abandoned, the worker runs its rounds anyway (its result is not
        // read); with its coordinator gone, nobody would read it at all.
        if (WaitForCommonStart(iThreadIndex) == StartSignal::CoordinatorGone) return;
        double result = 0;
        if (RunDatabaseRounds(iTestDuration, data, workload.RowsPerRound, result)) {
            // The result is also the completion signal: one indivisible store.
            StoreRate(mTable->dRes[iThreadIndex], result);
        }
    } catch (...) {
        // Without its data (they are allocated before the ready flag) the
        // worker posts 0 and ends; nothing may unwind into the forked copy
        // of the parent's code.
        StoreRate(mTable->dRes[iThreadIndex], 0);
    }
}

void test_mem_sqlite(int iTestDuration, int iThreadIndex) {
    RunDatabaseWorker(iTestDuration, iThreadIndex, FULL_DATABASE_WORKLOAD);
}

int DatabaseWorkersThatFit(int numThreads, const DatabaseWorkload& workload) {
    int64_t available = CurrentMemAvailable();
    if (available < 0) return numThreads;
    UINT64 fitting = static_cast<UINT64>(available) / workload.MemoryBytes();
    if (fitting >= static_cast<UINT64>(numThreads)) return numThreads;
    std::string why = std::to_string(numThreads) + " workers of " + std::to_string(workload.MemoryBytes() / 1048576) +
                      " MiB do not fit in the " + std::to_string(available / 1048576) + " MiB available";
    if (fitting == 0) {
        NoteDeparture(Departure::NoResult, why + ", not even one");
    } else {
        NoteDeparture(Departure::FewerWorkers, why + ": " + std::to_string(fitting) + " ran");
    }
    Logger("Memory database: " + std::to_string(numThreads) + " workers of " +
           std::to_string(workload.MemoryBytes() / 1048576) + " MiB do not fit in the " +
           std::to_string(available / 1048576) + " MiB available; running " + std::to_string(fitting));
    return static_cast<int>(fitting);
}

double RunDatabaseWorkers(int iTestDuration, int numThreads, const DatabaseWorkload& workload,
                          WorkerProcesses::ForkFunction forkFunction) {
    if (numThreads < 1 || numThreads > MAX_TEST_WORKERS) return 0;
    int workerCount = DatabaseWorkersThatFit(numThreads, workload);
    if (workerCount < 1) return 0;

    // The result is also the completion signal, and a worker that ends
    // without one (an SQLite error, no memory for its data, a crash) adds 0.
    CoordinatedRun run(workerCount, iTestDuration, CompletionSignal::PositiveRate, LostWorkerRule::CountsAsZero);
    // A worker stopped or stuck must not hold the suite for ever.
    run.readyDeadline = true;
    run.completionDeadline = true;

    sqlite3_initialize();
    WorkerProcesses workers(forkFunction);
    RunReport report = CoordinateRun(
        run, workers, [iTestDuration, &workload](int i) { RunDatabaseWorker(iTestDuration, i, workload); });
    sqlite3_shutdown();
    if (report.outcome == RunOutcome::TimedOut) Logger("Memory database: Test Timeout");
    return report.sum;
}

double TestDatabaseOperations(int iTestDuration, int numThreads) {
    double res = RunDatabaseWorkers(iTestDuration, numThreads, FULL_DATABASE_WORKLOAD, nullptr);
    m_out << res;
    return res;
}
