// The result store over any SqlConnection: the one place its SQL is written.

#include <cmath>
#include <ctime>
#include <mutex>
#include <random>

#include "server/storage/ConnectionPool.h"
#include "server/storage/EvidenceTables.h"
#include "server/storage/Histograms.h"
#include "server/storage/MediansCache.h"
#include "server/storage/Plausibility.h"
#include "server/storage/ResultSchema.h"
#include "server/storage/ResultStore.h"

namespace {
// Inclusive: a salt is one of the 100000 values from 0 to 99999.
const int MAX_FILENAME_SALT = 99999;
const size_t MAX_IDLE_CONNECTIONS = 16;

int RandomFilenameSalt() {
    // One device serves all threads, and the standard does not promise that it can be called from
    // two at once, hence the lock.
    static std::mutex mutex;
    static std::random_device device;
    std::lock_guard<std::mutex> lock(mutex);
    return std::uniform_int_distribution<int>(0, MAX_FILENAME_SALT)(device);
}

// The WHERE clause of a listing, its values appended to `params`.
std::string WhereClause(const ResultFilter& filter, std::vector<SqlValue>& params) {
    struct Condition {
        bool applies;
        const char* sql;
        SqlValue value;
    };
    // Each text ends in "$" because the number is known only once the value has its place in
    // `params`. An empty text or a zero time means no restriction.
    const Condition conditions[] = {
        {!filter.processorModel.empty(), "processor_model = $", SqlValue::Text(filter.processorModel)},
        {!filter.os.empty(), "os = $", SqlValue::Text(filter.os)},
        {filter.fromTimeStamp != 0, "time_stamp >= $", SqlValue::Integer(int64_t(filter.fromTimeStamp))},
        {filter.toTimeStamp != 0, "time_stamp <= $", SqlValue::Integer(int64_t(filter.toTimeStamp))},
    };
    std::string clause;
    for (const Condition& condition : conditions) {
        if (!condition.applies) continue;
        params.push_back(condition.value);
        // The value is pushed first, so the size is its one-based number. A filter with only an
        // operating system and an end time gives " WHERE os = $1 AND time_stamp <= $2"; one
        // without conditions gives an empty clause.
        clause += (clause.empty() ? " WHERE " : " AND ") + std::string(condition.sql) + std::to_string(params.size());
    }
    return clause;
}

// The names follow the order of RecordColumns(), the same order in which ColumnValuesOf lists the
// values, so placeholder $n belongs to the nth column. On a hash already stored the statement
// succeeds but returns no row, and that is how Register tells the two outcomes apart.
std::string InsertStatement() {
    std::string columns;
    for (const RecordColumn& column : RecordColumns()) columns += (columns.empty() ? "" : ", ") + column.name;
    return "INSERT INTO results (" + columns + ") VALUES (" + Placeholders(1, RecordColumns().size()) +
           ") ON CONFLICT (content_hash) DO NOTHING RETURNING id";
}

std::vector<SqlValue> ColumnValuesOf(const ResultRecord& record) {
    std::vector<SqlValue> values;
    for (const RecordColumn& column : RecordColumns()) values.push_back(column.read(record, column.index));
    return values;
}

// Refuses NaN and both infinities before anything reaches the database; SQLite, for one, would
// store a NaN as NULL. `values` must come from ColumnValuesOf, since its index is used to name the
// offending column.
bool AllFiguresFinite(const std::vector<SqlValue>& values, std::string& error) {
    for (size_t i = 0; i < values.size(); i++) {
        if (values[i].kind == SqlValue::Kind::Real && !std::isfinite(values[i].real)) {
            error = "cannot store a result whose " + RecordColumns()[i].name + " is not a finite number";
            return false;
        }
    }
    return true;
}

// Holds no results itself, only the pool and the schema version. A method that queries borrows a
// connection for the length of the call, so concurrent calls do not share a transaction.
class SqlResultStore : public ResultStore {
public:
    SqlResultStore(ConnectionPool::Opener opener, int schemaVersion)
        : mPool(std::move(opener), MAX_IDLE_CONNECTIONS), mSchemaVersion(schemaVersion) {}

    // Lets OpenResultStore hand over the connection it ran the migrations on.
    ConnectionPool& Pool() { return mPool; }

    bool Register(ResultRecord& record, Registration& outcome, std::string& error) override {
        // The hash is what tells one file from another: with empty ones, a second result would be
        // taken for a copy of the first.
        if (record.contentHash.empty()) {
            error = "cannot store a result without its content hash";
            return false;
        }
        // The new salt and time go into a copy. The caller's record changes only when the
        // committed row is read back, so a failure before that leaves it as it was.
        ResultRecord stored = record;
        stored.filenameSalt = RandomFilenameSalt();
        stored.registeredAt = std::time(nullptr);
        // Checked before a connection is borrowed, so a result that cannot be stored costs no
        // database work.
        if (!AllFiguresFinite(ColumnValuesOf(stored), error)) return false;

        ConnectionPool::Lease connection = mPool.Borrow(error);
        PlausibilityReference reference;
        if (!connection || !ReadReference(*connection, record.processorModel, reference, error)) return false;
        // Judged against the model's results before the write: nothing of
        // it holds the write lock.
        JudgePlausibility(reference, stored);
        // Taken again after the judgement, so that the row holds what the judgement set in
        // `stored`.
        std::vector<SqlValue> values = ColumnValuesOf(stored);
        // Built once: the columns are the same for every record.
        static const std::string insert = InsertStatement();
        std::vector<SqlRow> inserted;
        // The row, the model's counts and the evidence are committed together or not at all. Count
        // answers from processor_counts, so a row without its count would make the totals wrong.
        bool written = InTransaction(*connection, true, error, [&] {
            if (!connection->Execute(insert, values, &inserted, error)) return false;
            // The file is stored already. Returning here ends the transaction without counting the
            // result or writing its evidence a second time.
            if (inserted.empty()) return true;
            bool present = record.evidence.present;
            // A result counts as clean only when it has evidence. An implausible result with clean
            // evidence adds 1 to all five counts; an implausible one without evidence adds 1 to
            // result_count and implausible_count and 0 to the other three.
            bool clean = present && record.evidence.clean;
            int64_t implausible = stored.implausible ? 1 : 0;
            // The first result of a model inserts its row of counts with result_count 1; later
            // ones add to that row, where "excluded" names the values this statement tried to
            // insert. The addition is done by the database, so no count is read and written back
            // here. The evidence is then stored under the id that the insert returned.
            return connection->Execute(
                       "INSERT INTO processor_counts (processor_model, result_count, evidence_count, clean_count,"
                       " implausible_count, implausible_clean_count) VALUES ($1, 1, $2, $3, $4, $5)"
                       " ON CONFLICT (processor_model) DO UPDATE SET result_count = processor_counts.result_count + 1,"
                       " evidence_count = processor_counts.evidence_count + excluded.evidence_count,"
                       " clean_count = processor_counts.clean_count + excluded.clean_count,"
                       " implausible_count = processor_counts.implausible_count + excluded.implausible_count,"
                       " implausible_clean_count = processor_counts.implausible_clean_count"
                       " + excluded.implausible_clean_count",
                       {SqlValue::Text(record.processorModel), SqlValue::Integer(present ? 1 : 0),
                        SqlValue::Integer(clean ? 1 : 0), SqlValue::Integer(implausible),
                        SqlValue::Integer(clean ? implausible : 0)},
                       nullptr, error) &&
                   WriteEvidence(*connection, inserted[0].at(0).AsInteger(), record.processorModel, record.evidence,
                                 error);
        });
        if (!written) return false;
        // Inserted or not, the row with this hash is committed now: read it.
        std::vector<SqlRow> rows;
        if (!connection->Execute("SELECT " + RecordSelectList() + " FROM results WHERE content_hash = $1",
                                 {SqlValue::Text(record.contentHash)}, &rows, error)) {
            return false;
        }
        if (rows.empty()) {
            error = "the stored result has disappeared";
            return false;
        }
        // For a file stored earlier this brings back the number, salt and time of its first
        // registration, and drops the ones drawn above.
        record = RecordFromRow(rows[0]);
        outcome = inserted.empty() ? Registration::AlreadyStored : Registration::Stored;
        std::vector<ResultRecord*> read = {&record};
        return LoadEvidence(*connection, read, error);
    }

    bool Find(int64_t dbId, ResultRecord& record, bool& found, std::string& error) override {
        ConnectionPool::Lease connection = mPool.Borrow(error);
        if (!connection) return false;
        std::vector<SqlRow> rows;
        if (!connection->Execute("SELECT " + RecordSelectList() + " FROM results WHERE id = $1",
                                 {SqlValue::Integer(dbId)}, &rows, error)) {
            return false;
        }
        // No such row is an answer and not an error: `record` is left untouched and the call
        // succeeds.
        found = !rows.empty();
        if (!found) return true;
        record = RecordFromRow(rows[0]);
        std::vector<ResultRecord*> read = {&record};
        return LoadEvidence(*connection, read, error);
    }

    bool Latest(const ResultFilter& filter, int64_t offset, int limit, std::vector<ResultRecord>& records,
                std::string& error) override {
        records.clear();
        if (offset < 0 || limit < 0) {
            error = "a listing needs a non-negative offset and limit";
            return false;
        }
        // Nothing to read, so no connection is borrowed.
        if (limit == 0) return true;
        std::vector<SqlValue> params;
        std::string sql = "SELECT " + RecordSelectList() + " FROM results" + WhereClause(filter, params);
        // Limit and offset come after the filter's values and take the next numbers: with one
        // condition they are $2 and $3, without any $1 and $2. They must be pushed in this order,
        // because the text below counts back from the end.
        params.push_back(SqlValue::Integer(limit));
        params.push_back(SqlValue::Integer(offset));
        sql += " ORDER BY id DESC LIMIT $" + std::to_string(params.size() - 1) + " OFFSET $" +
               std::to_string(params.size());
        ConnectionPool::Lease connection = mPool.Borrow(error);
        if (!connection) return false;
        std::vector<SqlRow> rows;
        if (!connection->Execute(sql, params, &rows, error)) return false;
        for (const SqlRow& row : rows) records.push_back(RecordFromRow(row));
        // The pointers are collected only once `records` is complete: adding a record could move
        // the earlier ones and leave their pointers dangling.
        std::vector<ResultRecord*> read;
        for (ResultRecord& record : records) read.push_back(&record);
        return LoadEvidence(*connection, read, error);
    }

    bool Count(const ResultFilter& filter, int64_t& count, std::string& error) override {
        std::vector<SqlValue> params;
        std::string sql = "SELECT COUNT(*) FROM results" + WhereClause(filter, params);
        // All results, or one model's, are counted already.
        bool byModelAtMost = filter.os.empty() && filter.fromTimeStamp == 0 && filter.toTimeStamp == 0;
        // The kept totals replace the count over "results" and spare a walk through its rows. The
        // parameters still fit: without any condition `params` is empty, and with the model alone
        // it holds just that model as $1. A sum over no rows is NULL, which COALESCE turns into 0
        // for an unknown model or an empty database.
        if (byModelAtMost && filter.processorModel.empty()) {
            sql = "SELECT COALESCE(SUM(result_count), 0) FROM processor_counts";
        } else if (byModelAtMost) {
            sql = "SELECT COALESCE(SUM(result_count), 0) FROM processor_counts WHERE processor_model = $1";
        }
        ConnectionPool::Lease connection = mPool.Borrow(error);
        if (!connection) return false;
        std::vector<SqlRow> rows;
        if (!connection->Execute(sql, params, &rows, error)) return false;
        // Each of the three statements is an aggregate without grouping, so it gives exactly one
        // row, even over an empty table.
        count = rows.at(0).at(0).AsInteger();
        return true;
    }

    bool Processors(std::vector<ProcessorSummary>& processors, std::string& error) override {
        processors.clear();
        ConnectionPool::Lease connection = mPool.Borrow(error);
        return connection && ReadProcessorSummaries(*connection, processors, error);
    }

    bool Medians(const std::string& processorModel, ResultScope scope, ProcessorMedians& medians,
                 std::string& error) override {
        // Reset before the connection is borrowed, so a failed call does not leave figures of an
        // earlier one behind.
        medians = ProcessorMedians();
        medians.processorModel = processorModel;
        medians.scope = scope;
        ConnectionPool::Lease connection = mPool.Borrow(error);
        return connection && ReadModelMedians(*connection, processorModel, scope, medians, error);
    }

    bool Distribution(const std::string& processorModel, ResultScope scope, int bins, Histogram& cpuTresk,
                      Histogram& memTresk, std::string& error) override {
        cpuTresk = Histogram();
        memTresk = Histogram();
        ConnectionPool::Lease connection = mPool.Borrow(error);
        return connection && ReadDistribution(*connection, processorModel, scope, bins, cpuTresk, memTresk, error);
    }

    bool Verdicts(const std::string& processorModel, ModelVerdicts& verdicts, std::string& error) override {
        verdicts = ModelVerdicts();
        ConnectionPool::Lease connection = mPool.Borrow(error);
        return connection && ReadModelVerdicts(*connection, processorModel, verdicts, error);
    }

    bool History(const std::string& processorModel, ResultScope scope, ModelHistory& history,
                 std::string& error) override {
        ConnectionPool::Lease connection = mPool.Borrow(error);
        return connection && ReadModelHistory(*connection, processorModel, scope, history, error);
    }

    bool Changes(int64_t offset, int limit, double budgetSeconds, ChangeList& changes, std::string& error) override {
        changes = ChangeList();
        if (offset < 0 || limit < 0) {
            error = "a listing needs a non-negative offset and limit";
            return false;
        }
        ConnectionPool::Lease connection = mPool.Borrow(error);
        return connection && ReadChanges(*connection, offset, limit, budgetSeconds, changes, error);
    }

    int SchemaVersion() const override { return mSchemaVersion; }

private:
    ConnectionPool mPool;
    int mSchemaVersion;
};
}  // namespace

// The first connection may create the file and runs the migrations; the store is built only when
// both succeeded. Later connections skip the migrations, since the schema is settled by then.
std::unique_ptr<ResultStore> OpenResultStore(const std::string& connection, std::string& error) {
    std::unique_ptr<SqlConnection> first = OpenSqlConnection(connection, error);
    if (!first) return nullptr;
    int version = 0;
    if (!ApplyMigrations(*first, version, error)) return nullptr;
    // A newer server has migrated this database. Going on would read and write tables whose layout
    // this build does not know.
    if (version > LatestSchemaVersion()) {
        error = "the database's schema (version " + std::to_string(version) +
                ") is newer than this server knows; upgrade the server";
        return nullptr;
    }
    // The text is captured by value because the pool calls the opener long after this function's
    // argument is gone.
    auto opener = [connection](std::string& reason) {
        return OpenSqlConnection(connection, reason, SqlOpening::ExistingOnly);
    };
    auto store = std::make_unique<SqlResultStore>(opener, version);
    store->Pool().GiveBack(std::move(first));
    return store;
}
