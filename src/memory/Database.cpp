// Database operations: every worker process builds, queries and drops a
// table of about 128 MiB in its own in-memory SQLite database, round after
// round, and reports thousands of operations per second.

#include "memory/Database.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "memory/MemoryFitCheck.h"
#include "timing/PerformanceTimer.h"
#include "timing/WorkloadClock.h"
#include "workers/Coordinator.h"
#include "evidence/Departures.h"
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

}  // namespace

// Everything between the clock readings is written out in place, on local
// variables: without optimisation, a call, a reference or a smart-pointer
// access per row would be measured with the database work. The SQLite calls
// are the work.
DatabaseRoundsResult RunDatabaseRounds(sqlite3* dbHandle, const DatabaseTestData& data, DWORD rowsPerRound,
                                       int iTestDuration) {
    // The rows index the data modulo the full table's slot count, a constant
    // as the test describes it: smaller data must hold every row of a round.
    if (data.NameSlots < std::min<DWORD>(rowsPerRound, NumRandomDWords)) {
        DatabaseRoundsResult refused{};
        refused.stoppedOnError = true;
        return refused;
    }
    const char* pszOrigRandArray = data.pszOrigRandArray.get();
    const DWORD* RandomDWords = data.RandomDWords.get();
    const unsigned char* blobData = data.blobData;
    char sqlCommandStr[SQL_COMMAND_SIZE];
    char* szErrMsg = nullptr;
    sqlite3_stmt* compiledStatement = nullptr;
    DWORD operations, operationsEnd;
    int stringIndex;
    UINT64 TotalOperations_Insert = 0;
    UINT64 TotalOperations_Query = 0;
    DWORD CurOperations_Query = 0;
    bool stoppedOnError = false;

    INT64 timerStart = getTimeNSec();
    INT64 timerEndTime = EndTimeAfter(timerStart, iTestDuration);
    INT64 timerStop;
    do {
        CurOperations_Query = 0;
        if (sqlite3_exec(dbHandle, CREATE_TABLE, nullptr, nullptr, &szErrMsg) != SQLITE_OK) {
            stoppedOnError = true;
            break;
        }
        operations = 0;
        stringIndex = 0;
        std::snprintf(sqlCommandStr, sizeof(sqlCommandStr), "%s", INSERT_ROW);
        sqlite3_prepare_v2(dbHandle, sqlCommandStr, SQL_COMMAND_SIZE, &compiledStatement, nullptr);
        if (sqlite3_exec(dbHandle, BEGIN_TRANSACTION, nullptr, nullptr, &szErrMsg) != SQLITE_OK) {
            stoppedOnError = true;
            break;
        }
        operationsEnd = operations + rowsPerRound;
        for (; operations < operationsEnd; operations++) {
            stringIndex = static_cast<int>(operations % NumRandomDWords) * NameSlotSize;
            sqlite3_bind_text(compiledStatement, 1, pszOrigRandArray + stringIndex, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(compiledStatement, 2, pszOrigRandArray + stringIndex, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(compiledStatement, 3, RandomDWords[operations % NumRandomDWords]);
            sqlite3_bind_blob(compiledStatement, 4, blobData, BlobSize, SQLITE_STATIC);
            if (sqlite3_step(compiledStatement) != SQLITE_DONE) {
                stoppedOnError = true;
                break;
            }
            sqlite3_clear_bindings(compiledStatement);
            sqlite3_reset(compiledStatement);
        }
        if (stoppedOnError) break;
        TotalOperations_Insert += operations;
        operations = 0;
        if (sqlite3_exec(dbHandle, END_TRANSACTION, nullptr, nullptr, &szErrMsg) != SQLITE_OK) {
            stoppedOnError = true;
            break;
        }
        sqlite3_finalize(compiledStatement);
        compiledStatement = nullptr;

        sqlite3_exec(dbHandle, BEGIN_TRANSACTION, nullptr, nullptr, &szErrMsg);
        std::snprintf(sqlCommandStr, sizeof(sqlCommandStr), QUERY_TEMPLATES[0]);
        if (sqlite3_exec(dbHandle, sqlCommandStr, sqlite_callback, &CurOperations_Query, &szErrMsg) == SQLITE_OK) {
            TotalOperations_Query += QueryCredits[0];
        }
        // The only clock reading inside a round: a run may end after its
        // first query, leaving the other two, the transaction and the table.
        timerStop = getTimeNSec();
        if (timerStop > timerEndTime) break;
        std::snprintf(sqlCommandStr, sizeof(sqlCommandStr), QUERY_TEMPLATES[1]);
        if (sqlite3_exec(dbHandle, sqlCommandStr, sqlite_callback, &CurOperations_Query, &szErrMsg) == SQLITE_OK) {
            TotalOperations_Query += QueryCredits[1];
        }
        std::snprintf(sqlCommandStr, sizeof(sqlCommandStr), QUERY_TEMPLATES[2]);
        if (sqlite3_exec(dbHandle, sqlCommandStr, sqlite_callback, &CurOperations_Query, &szErrMsg) == SQLITE_OK) {
            TotalOperations_Query += QueryCredits[2];
        }
        sqlite3_exec(dbHandle, END_TRANSACTION, nullptr, nullptr, &szErrMsg);
        if (sqlite3_exec(dbHandle, DROP_TABLE, nullptr, nullptr, &szErrMsg) != SQLITE_OK) {
            stoppedOnError = true;
            break;
        }
        timerStop = getTimeNSec();
    } while (timerStop < timerEndTime);

    // Released on every path, so that the connection can always be closed;
    // the error texts are not shown.
    sqlite3_finalize(compiledStatement);
    sqlite3_free(szErrMsg);
    return DatabaseRoundsResult{stoppedOnError,
                                TotalOperations_Insert,
                                TotalOperations_Query,
                                CurOperations_Query,
                                timerStart,
                                stoppedOnError ? timerStart : timerStop};
}

namespace {

// The measured part of a worker after the start signal; false when it
// stopped on an SQLite error and so has no result.
bool RunDatabaseWorkerRounds(int iTestDuration, const DatabaseTestData& data, DWORD rowsPerRound, double& result) {
    sqlite3* dbHandle = nullptr;
    if (sqlite3_open(":memory:", &dbHandle) != SQLITE_OK) {
        sqlite3_errmsg(dbHandle);
        sqlite3_close(dbHandle);
        return false;
    }
    DatabaseRoundsResult run = RunDatabaseRounds(dbHandle, data, rowsPerRound, iTestDuration);
    sqlite3_close(dbHandle);
    if (run.stoppedOnError) return false;

    UINT64 totalOps = run.TotalOperations_Query + run.TotalOperations_Insert;
    double timeElapsed = SecondsBetween(run.timerStart, run.timerStop);
    result = totalOps / timeElapsed / 1000;
    Logger("Memory database: " + std::to_string(totalOps) + " operations in " + std::to_string(timeElapsed) + " s");
    m_out << run.CurOperations_Query << result;
    return true;
}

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

    data.RandomDWords.reset(NewArray<DWORD>(NameSlots, 1));
    unsigned char* RandomDataArray = reinterpret_cast<unsigned char*>(data.RandomDWords.get());
    srand(353);
    size_t randomBytes = static_cast<size_t>(NameSlots) * sizeof(DWORD);
    for (size_t i = 0; i < randomBytes; i++) RandomDataArray[i] = static_cast<unsigned char>(rand() & 0xFF);
}

int sqlite_callback(void* data, int, char**, char**) {
    (*static_cast<DWORD*>(data))++;
    return 0;
}

UINT64 DatabaseWorkload::MemoryBytes() const {
    // SQLite needs far more than the rows' own bytes (pages, page cache, the
    // transaction's bookkeeping, memory its allocator keeps after a drop):
    // the estimate rests on the peak measured on each architecture.
    UINT64 dataBytes = static_cast<UINT64>(NameSlots) * (NameSlotSize + sizeof(DWORD));
    UINT64 fullDataBytes = static_cast<UINT64>(NumRandomDWords) * (NameSlotSize + sizeof(DWORD));
    return DatabaseWorkerEstimateBytes(dataBytes, fullDataBytes, static_cast<double>(RowsPerRound) / MaxItemsToInsert);
}

void RunDatabaseWorker(int iTestDuration, int iThreadIndex, const DatabaseWorkload& workload) {
    try {
        DatabaseTestData data;
        GenerateDatabaseData(workload.NameSlots, data);
        // Abandoned, the worker runs its rounds anyway (its result is not
        // read); with its coordinator gone, nobody would read it at all.
        if (WaitForCommonStart(iThreadIndex) == StartSignal::CoordinatorGone) return;
        double result = 0;
        if (RunDatabaseWorkerRounds(iTestDuration, data, workload.RowsPerRound, result)) {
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

int DatabaseWorkersThatFit(int numThreads, const DatabaseWorkload& workload, DepartureList* departures) {
    int64_t available = CurrentMemAvailable();
    if (available < 0) return numThreads;
    UINT64 fitting = static_cast<UINT64>(available) / workload.MemoryBytes();
    if (fitting >= static_cast<UINT64>(numThreads)) return numThreads;
    std::string why = std::to_string(numThreads) + " workers of " + std::to_string(workload.MemoryBytes() / 1048576) +
                      " MiB do not fit in the " + std::to_string(available / 1048576) + " MiB available";
    if (fitting == 0) {
        NoteDeparture(departures, Departure::NoResult, why + ", not even one");
    } else {
        NoteDeparture(departures, Departure::FewerWorkers, why + ": " + std::to_string(fitting) + " ran");
    }
    Logger("Memory database: " + std::to_string(numThreads) + " workers of " +
           std::to_string(workload.MemoryBytes() / 1048576) + " MiB do not fit in the " +
           std::to_string(available / 1048576) + " MiB available; running " + std::to_string(fitting));
    return static_cast<int>(fitting);
}

double RunDatabaseWorkers(int iTestDuration, int numThreads, const DatabaseWorkload& workload,
                          WorkerProcesses::ForkFunction forkFunction, const RunContext& context) {
    if (numThreads < 1 || numThreads > MAX_TEST_WORKERS) return 0;
    int workerCount = DatabaseWorkersThatFit(numThreads, workload, context.departures);
    if (workerCount < 1) return 0;

    // The result is also the completion signal, and a worker that ends
    // without one (an SQLite error, no memory for its data, a crash) adds 0.
    CoordinatedRun run(workerCount, iTestDuration, CompletionSignal::PositiveRate, LostWorkerRule::CountsAsZero);
    // A worker stopped or stuck must not hold the suite for ever.
    run.readyDeadline = true;
    run.completionDeadline = true;
    run.context = context;

    sqlite3_initialize();
    WorkerProcesses workers(forkFunction);
    RunReport report = CoordinateRun(
        run, workers, [iTestDuration, &workload](int i) { RunDatabaseWorker(iTestDuration, i, workload); });
    sqlite3_shutdown();
    if (report.outcome == RunOutcome::TimedOut) Logger("Memory database: Test Timeout");
    return report.sum;
}

double TestDatabaseOperations(int iTestDuration, int numThreads, const RunContext& context) {
    double res = RunDatabaseWorkers(iTestDuration, numThreads, FULL_DATABASE_WORKLOAD, nullptr, context);
    m_out << res;
    return res;
}
