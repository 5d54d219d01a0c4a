#pragma once
// The results database's schema: the migrations that build it, version by
// version, and the mapping between a ResultRecord and a row of "results".

#include <string>
#include <vector>

#include "server/storage/ResultRecord.h"
#include "server/storage/SqlConnection.h"

// Brings the database to the newest schema, each missing version in one
// transaction under a lock, so that two processes opening it at once apply
// each version once. `version` is the schema version afterwards.
bool ApplyMigrations(SqlConnection& connection, int& version, std::string& error);

// The newest schema version this build knows.
int LatestSchemaVersion();

// One stored field of a record. `id` is not among them (the database gives it).
struct RecordColumn {
    std::string name;
    SqlValue (*read)(const ResultRecord& record, int index);
    void (*write)(ResultRecord& record, int index, const SqlValue& value);
    int index;  // which result or sub-result, for the columns of arrays
};

// Every column of "results" but id, in one fixed order.
const std::vector<RecordColumn>& RecordColumns();

// The column of one of the sixteen results: its results-file key in lower case.
std::string ResultColumnName(int testNumber);

// "id, filename_salt, ..." : the columns a record is read from, id first.
const std::string& RecordSelectList();

// The record of a row selected with RecordSelectList().
ResultRecord RecordFromRow(const SqlRow& row);
