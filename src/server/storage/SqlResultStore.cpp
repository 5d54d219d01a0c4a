// The result store over any SqlConnection: the one place its SQL is written.

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>
#include <random>

#include "server/storage/ConnectionPool.h"
#include "server/storage/ConnectionText.h"
#include "server/storage/ResultSchema.h"
#include "server/storage/ResultStore.h"

namespace {
const int MAX_FILENAME_SALT = 99999;
const size_t MAX_IDLE_CONNECTIONS = 16;
const int MAX_HISTOGRAM_BINS = 1000;

int RandomFilenameSalt() {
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
        clause += (clause.empty() ? " WHERE " : " AND ") + std::string(condition.sql) + std::to_string(params.size());
    }
    return clause;
}

std::string Placeholders(size_t first, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; i++) text += (i ? ", $" : "$") + std::to_string(first + i);
    return text;
}

std::string InsertStatement() {
    std::string columns;
    for (const RecordColumn& column : RecordColumns()) columns += (columns.empty() ? "" : ", ") + column.name;
    return "INSERT INTO results (" + columns + ") VALUES (" + Placeholders(1, RecordColumns().size()) +
           ") ON CONFLICT (content_hash) DO NOTHING RETURNING id";
}

bool AllFiguresFinite(const std::vector<SqlValue>& values, std::string& error) {
    for (size_t i = 0; i < values.size(); i++) {
        if (values[i].kind == SqlValue::Kind::Real && !std::isfinite(values[i].real)) {
            error = "cannot store a result whose " + RecordColumns()[i].name + " is not a finite number";
            return false;
        }
    }
    return true;
}

// The median of `values` (the mean of the middle two for an even count).
double MedianOf(std::vector<double>& values) {
    if (values.empty()) return 0;
    size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    double upper = values[middle];
    if (values.size() % 2 == 1) return upper;
    double lower = *std::max_element(values.begin(), values.begin() + middle);
    return (lower + upper) / 2;
}

// Runs `work` in one transaction of `connection`; rolls back when it fails.
template <typename Work>
bool InTransaction(SqlConnection& connection, bool writing, std::string& error, Work work) {
    if (!connection.Begin(writing, error)) return false;
    if (!work()) {
        connection.Rollback();
        return false;
    }
    return connection.Commit(error);
}

// How the back ends take the whole part of a non-negative number.
std::string WholePart(SqlDialect dialect, const std::string& expression) {
    return dialect == SqlDialect::Sqlite ? "CAST(" + expression + " AS INTEGER)" : "FLOOR(" + expression + ")";
}

class SqlResultStore : public ResultStore {
public:
    SqlResultStore(ConnectionPool::Opener opener, int schemaVersion)
        : mPool(std::move(opener), MAX_IDLE_CONNECTIONS), mSchemaVersion(schemaVersion) {}

    ConnectionPool& Pool() { return mPool; }

    bool Register(ResultRecord& record, Registration& outcome, std::string& error) override {
        if (record.contentHash.empty()) {
            error = "cannot store a result without its content hash";
            return false;
        }
        ResultRecord stored = record;
        stored.filenameSalt = RandomFilenameSalt();
        stored.registeredAt = std::time(nullptr);
        std::vector<SqlValue> values;
        for (const RecordColumn& column : RecordColumns()) values.push_back(column.read(stored, column.index));
        if (!AllFiguresFinite(values, error)) return false;

        ConnectionPool::Lease connection = mPool.Borrow(error);
        if (!connection) return false;
        static const std::string insert = InsertStatement();
        std::vector<SqlRow> inserted;
        if (!connection->Execute(insert, values, &inserted, error)) return false;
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
        record = RecordFromRow(rows[0]);
        outcome = inserted.empty() ? Registration::AlreadyStored : Registration::Stored;
        return true;
    }

    bool Find(int64_t dbId, ResultRecord& record, bool& found, std::string& error) override {
        ConnectionPool::Lease connection = mPool.Borrow(error);
        if (!connection) return false;
        std::vector<SqlRow> rows;
        if (!connection->Execute("SELECT " + RecordSelectList() + " FROM results WHERE id = $1",
                                 {SqlValue::Integer(dbId)}, &rows, error)) {
            return false;
        }
        found = !rows.empty();
        if (found) record = RecordFromRow(rows[0]);
        return true;
    }

    bool Latest(const ResultFilter& filter, int64_t offset, int limit, std::vector<ResultRecord>& records,
                std::string& error) override {
        records.clear();
        if (offset < 0 || limit < 0) {
            error = "a listing needs a non-negative offset and limit";
            return false;
        }
        if (limit == 0) return true;
        std::vector<SqlValue> params;
        std::string sql = "SELECT " + RecordSelectList() + " FROM results" + WhereClause(filter, params);
        params.push_back(SqlValue::Integer(limit));
        params.push_back(SqlValue::Integer(offset));
        sql += " ORDER BY id DESC LIMIT $" + std::to_string(params.size() - 1) + " OFFSET $" +
               std::to_string(params.size());
        ConnectionPool::Lease connection = mPool.Borrow(error);
        if (!connection) return false;
        std::vector<SqlRow> rows;
        if (!connection->Execute(sql, params, &rows, error)) return false;
        for (const SqlRow& row : rows) records.push_back(RecordFromRow(row));
        return true;
    }

    bool Count(const ResultFilter& filter, int64_t& count, std::string& error) override {
        std::vector<SqlValue> params;
        std::string sql = "SELECT COUNT(*) FROM results" + WhereClause(filter, params);
        ConnectionPool::Lease connection = mPool.Borrow(error);
        if (!connection) return false;
        std::vector<SqlRow> rows;
        if (!connection->Execute(sql, params, &rows, error)) return false;
        count = rows.at(0).at(0).AsInteger();
        return true;
    }

    bool Processors(std::vector<ProcessorSummary>& processors, std::string& error) override {
        processors.clear();
        ConnectionPool::Lease connection = mPool.Borrow(error);
        if (!connection) return false;
        return InTransaction(*connection, false, error, [&] {
            std::vector<SqlRow> rows;
            if (!connection->Execute("SELECT processor_model, COUNT(*) FROM results GROUP BY processor_model"
                                     " ORDER BY COUNT(*) DESC, processor_model",
                                     {}, &rows, error)) {
                return false;
            }
            for (const SqlRow& row : rows) {
                ProcessorSummary summary;
                summary.processorModel = row.at(0).AsText();
                summary.resultCount = row.at(1).AsInteger();
                if (!IndexedMedian(*connection, "cpu_tresk", summary, summary.medianCpuTresk, error) ||
                    !IndexedMedian(*connection, "mem_tresk", summary, summary.medianMemTresk, error)) {
                    return false;
                }
                processors.push_back(summary);
            }
            return true;
        });
    }

    bool Medians(const std::string& processorModel, ProcessorMedians& medians, std::string& error) override {
        medians = ProcessorMedians();
        medians.processorModel = processorModel;
        // Every figure of the model's results in one query, each median taken here.
        std::string list = "cpu_tresk, mem_tresk";
        for (int t = 0; t < NUM_TESTS; t++) list += ", " + ResultColumnName(t);
        ConnectionPool::Lease connection = mPool.Borrow(error);
        if (!connection) return false;
        std::vector<SqlRow> rows;
        if (!connection->Execute("SELECT " + list + " FROM results WHERE processor_model = $1",
                                 {SqlValue::Text(processorModel)}, &rows, error)) {
            return false;
        }
        medians.resultCount = static_cast<int64_t>(rows.size());
        if (rows.empty()) return true;
        std::vector<double> values(rows.size());
        auto medianOfColumn = [&](size_t c) {
            for (size_t r = 0; r < rows.size(); r++) values[r] = rows[r].at(c).AsReal();
            return MedianOf(values);
        };
        medians.cpuTresk = medianOfColumn(0);
        medians.memTresk = medianOfColumn(1);
        for (int t = 0; t < NUM_TESTS; t++) medians.testResults[t] = medianOfColumn(2 + t);
        return true;
    }

    bool Distribution(const std::string& processorModel, int bins, Histogram& cpuTresk, Histogram& memTresk,
                      std::string& error) override {
        cpuTresk = Histogram();
        memTresk = Histogram();
        if (bins < 1 || bins > MAX_HISTOGRAM_BINS) {
            error = "a distribution needs 1 to " + std::to_string(MAX_HISTOGRAM_BINS) + " bins";
            return false;
        }
        ConnectionPool::Lease connection = mPool.Borrow(error);
        if (!connection) return false;
        return InTransaction(*connection, false, error, [&] {
            return Bucketed(*connection, "cpu_tresk", processorModel, bins, cpuTresk, error) &&
                   Bucketed(*connection, "mem_tresk", processorModel, bins, memTresk, error);
        });
    }

    int SchemaVersion() const override { return mSchemaVersion; }

private:
    // The median of one score of a model, read from the model's index on
    // that score: the middle one or two rows in its order.
    static bool IndexedMedian(SqlConnection& connection, const std::string& column, const ProcessorSummary& summary,
                              double& median, std::string& error) {
        int64_t n = summary.resultCount;
        std::vector<SqlRow> rows;
        if (!connection.Execute(
                "SELECT " + column + " FROM results WHERE processor_model = $1 ORDER BY " + column +
                    " LIMIT $2 OFFSET $3",
                {SqlValue::Text(summary.processorModel), SqlValue::Integer(2 - n % 2), SqlValue::Integer((n - 1) / 2)},
                &rows, error)) {
            return false;
        }
        double sum = 0;
        for (const SqlRow& row : rows) sum += row.at(0).AsReal();
        median = rows.empty() ? 0 : sum / static_cast<double>(rows.size());
        return true;
    }

    // Equal-width bins over the model's lowest to highest value of `column`,
    // counted by the database.
    static bool Bucketed(SqlConnection& connection, const std::string& column, const std::string& processorModel,
                         int bins, Histogram& histogram, std::string& error) {
        std::vector<SqlRow> rows;
        if (!connection.Execute(
                "SELECT COUNT(*), MIN(" + column + "), MAX(" + column + ") FROM results WHERE processor_model = $1",
                {SqlValue::Text(processorModel)}, &rows, error)) {
            return false;
        }
        int64_t count = rows.at(0).at(0).AsInteger();
        if (count == 0) return true;
        histogram.low = rows[0].at(1).AsReal();
        histogram.high = rows[0].at(2).AsReal();
        histogram.counts.assign(bins, 0);
        double width = histogram.high - histogram.low;
        if (width <= 0) {
            histogram.counts[0] = count;
            return true;
        }
        std::string bucket = WholePart(connection.Dialect(), "(" + column + " - $2) * $3 / $4");
        rows.clear();
        if (!connection.Execute("SELECT " + bucket +
                                    " AS bucket, COUNT(*) FROM results WHERE processor_model = $1"
                                    " GROUP BY bucket",
                                {SqlValue::Text(processorModel), SqlValue::Real(histogram.low), SqlValue::Real(bins),
                                 SqlValue::Real(width)},
                                &rows, error)) {
            return false;
        }
        for (const SqlRow& row : rows) {
            // The highest value lands on the upper edge: it belongs to the last bin.
            int64_t index = std::clamp<int64_t>(row.at(0).AsInteger(), 0, bins - 1);
            histogram.counts[index] += row.at(1).AsInteger();
        }
        return true;
    }

    ConnectionPool mPool;
    int mSchemaVersion;
};
}  // namespace

std::unique_ptr<ResultStore> OpenResultStore(const std::string& connection, std::string& error) {
    std::unique_ptr<SqlConnection> first = OpenSqlConnection(connection, error);
    if (!first) return nullptr;
    int version = 0;
    if (!ApplyMigrations(*first, version, error)) return nullptr;
    if (version > LatestSchemaVersion()) {
        error = "the database's schema (version " + std::to_string(version) +
                ") is newer than this server knows; upgrade the server";
        return nullptr;
    }
    auto opener = [connection](std::string& reason) { return OpenSqlConnection(connection, reason); };
    auto store = std::make_unique<SqlResultStore>(opener, version);
    store->Pool().GiveBack(std::move(first));
    return store;
}
