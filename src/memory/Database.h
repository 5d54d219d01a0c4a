#pragma once
// The database test: worker processes that each fill and query an in-memory
// SQLite table until the duration has passed.

#include <sqlite3.h>

#include <memory>

#include "common/Common.h"
#include "workers/RunContext.h"
#include "workers/WorkerProcesses.h"

const DWORD NumRandomBytes = 5242880;
const DWORD NumRandomDWords = 1310720;  // also the number of name strings
const DWORD TargetMemoryUsage = 134217728;
const DWORD AvgItemSize = 1104;
const DWORD MaxItemsToInsert = TargetMemoryUsage / AvgItemSize;
const int NameSlotSize = 50;  // 49 capital letters and a NUL
const int BlobSize = 1000;

// Rows credited for each of the three queries when it succeeds, whatever it
// returned: a full round counts MaxItemsToInsert plus all three.
const DWORD QueryCredits[3] = {32152, 32558, 32606};

// The workers' coordinated run reports to `context`.
double TestDatabaseOperations(int iTestDuration, int numThreads, const RunContext& context = {});
void test_mem_sqlite(int iTestDuration, int iThreadIndex);
int sqlite_callback(void* data, int argc, char** argv, char** azColName);

// The size of one worker's work: name slots (and random words) and rows per
// round. The test itself uses the full size; smaller ones serve tests.
struct DatabaseWorkload {
    DWORD NameSlots;
    DWORD RowsPerRound;
    // Names, random words and the table.
    UINT64 MemoryBytes() const;
};
const DatabaseWorkload FULL_DATABASE_WORKLOAD = {NumRandomDWords, MaxItemsToInsert};

// One worker's data.
struct DatabaseTestData {
    DWORD NameSlots = 0;
    std::unique_ptr<char[]> pszOrigRandArray;  // NameSlots names of NameSlotSize bytes
    // NameSlots random 32-bit words, filled byte by byte.
    std::unique_ptr<DWORD[]> RandomDWords;
    unsigned char blobData[BlobSize] = {};
};

// Fills `data` with `NameSlots` (at least 20) names from srand(777) and as
// many random words from srand(353). Throws std::bad_alloc when the memory
// cannot be had.
void GenerateDatabaseData(DWORD NameSlots, DatabaseTestData& data);

// What the timed rounds leave.
struct DatabaseRoundsResult {
    bool stoppedOnError;  // an SQLite error stopped the rounds: no result
    UINT64 TotalOperations_Insert;
    UINT64 TotalOperations_Query;
    DWORD CurOperations_Query;  // rows the callback saw in the last round
    INT64 timerStart;
    INT64 timerStop;
};

// The timed rounds on an open connection, until iTestDuration seconds have
// gone by: each creates the table, inserts rowsPerRound rows in one
// transaction, runs the three queries and drops the table. With 0 seconds,
// the first round ends after its first query. Rows take their name and word
// modulo NumRandomDWords, so data of fewer slots must hold at least
// rowsPerRound of them (else the rounds stop at once, as on an error).
DatabaseRoundsResult RunDatabaseRounds(sqlite3* dbHandle, const DatabaseTestData& data, DWORD rowsPerRound,
                                       int iTestDuration);

// Workers whose data and table fit in the available memory, at most
// numThreads; logged and noted in `departures` when fewer.
int DatabaseWorkersThatFit(int numThreads, const DatabaseWorkload& workload, DepartureList* departures = nullptr);

// One worker's whole life for a given size: data, hand-over, rounds, post.
void RunDatabaseWorker(int iTestDuration, int iThreadIndex, const DatabaseWorkload& workload);

// TestDatabaseOperations for a given size and with a replaceable fork, for
// tests that make process creation fail (nullptr: the system's fork).
double RunDatabaseWorkers(int iTestDuration, int numThreads, const DatabaseWorkload& workload,
                          WorkerProcesses::ForkFunction forkFunction, const RunContext& context = {});
