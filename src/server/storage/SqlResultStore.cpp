// The result store over any SqlConnection: the one place its SQL is written.

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>
#include <random>

#include "server/storage/ConnectionPool.h"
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
    if (work() && connection.Commit(error)) return true;
    // A failed commit (another process held the database too long) leaves
    // the transaction open: it is ended here, not by the connection's next user.
    connection.Rollback();
    return false;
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
        bool written = InTransaction(*connection, true, error, [&] {
            if (!connection->Execute(insert, values, &inserted, error)) return false;
            if (inserted.empty()) return true;
            return connection->Execute(
                "INSERT INTO processor_counts (processor_model, result_count) VALUES ($1, 1)"
                " ON CONFLICT (processor_model) DO UPDATE SET result_count = processor_counts.result_count + 1",
                {SqlValue::Text(record.processorModel)}, nullptr, error);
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
        // All results, or one model's, are counted already.
        bool byModelAtMost = filter.os.empty() && filter.fromTimeStamp == 0 && filter.toTimeStamp == 0;
        if (byModelAtMost && filter.processorModel.empty()) {
            sql = "SELECT COALESCE(SUM(result_count), 0) FROM processor_counts";
        } else if (byModelAtMost) {
            sql = "SELECT COALESCE(SUM(result_count), 0) FROM processor_counts WHERE processor_model = $1";
        }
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
            // Each model's count, and its Tresk medians where the kept ones
            // are still right; the others come from the model's indexes.
            std::vector<SqlRow> rows;
            if (!connection->Execute(
                    "SELECT c.processor_model, c.result_count, m.result_count, m.cpu_tresk, m.mem_tresk"
                    " FROM processor_counts AS c LEFT JOIN processor_medians AS m"
                    " ON m.processor_model = c.processor_model"
                    " ORDER BY c.result_count DESC, c.processor_model",
                    {}, &rows, error)) {
                return false;
            }
            for (const SqlRow& row : rows) {
                ProcessorSummary summary;
                summary.processorModel = row.at(0).AsText();
                summary.resultCount = row.at(1).AsInteger();
                bool kept = row.at(2).kind != SqlValue::Kind::Null && row[2].AsInteger() == summary.resultCount;
                if (kept) {
                    summary.medianCpuTresk = row.at(3).AsReal();
                    summary.medianMemTresk = row.at(4).AsReal();
                } else if (!IndexedMedian(*connection, "cpu_tresk", summary, summary.medianCpuTresk, error) ||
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
        ConnectionPool::Lease connection = mPool.Borrow(error);
        if (!connection) return false;
        bool fresh = false;
        std::vector<SqlRow> figures;
        bool read = InTransaction(*connection, false, error,
                                  [&] { return ReadMedians(*connection, medians, fresh, figures, error); });
        if (!read) return false;
        if (fresh || medians.resultCount == 0) return true;
        double* targets[MEDIAN_FIGURES];
        MedianTargets(medians, targets);
        if (DatabaseTakesMedians(connection->Dialect())) {
            const SqlRow& row = figures.at(0);
            medians.resultCount = row.at(0).AsInteger();
            for (int c = 0; c < MEDIAN_FIGURES; c++) *targets[c] = row.at(1 + c).AsReal();
        } else {
            medians.resultCount = static_cast<int64_t>(figures.size());
            std::vector<double> values(figures.size());
            for (int c = 0; c < MEDIAN_FIGURES; c++) {
                for (size_t r = 0; r < figures.size(); r++) values[r] = figures[r].at(c).AsReal();
                *targets[c] = MedianOf(values);
            }
        }
        // Kept for the next page; the medians are right whether or not that
        // succeeds (another server may have kept newer ones meanwhile).
        std::string ignored;
        KeepMedians(*connection, medians, ignored);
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
    // The figures whose medians are taken, in the order of MedianColumns().
    static const int MEDIAN_FIGURES = 2 + NUM_TESTS;

    static const std::vector<std::string>& MedianColumnNames() {
        static const std::vector<std::string> names = [] {
            std::vector<std::string> list = {"cpu_tresk", "mem_tresk"};
            for (int t = 0; t < NUM_TESTS; t++) list.push_back(ResultColumnName(t));
            return list;
        }();
        return names;
    }

    static const std::string& MedianColumns() {
        static const std::string list = [] {
            std::string text;
            for (const std::string& name : MedianColumnNames()) text += (text.empty() ? "" : ", ") + name;
            return text;
        }();
        return list;
    }

    static void MedianTargets(ProcessorMedians& medians, double* (&targets)[MEDIAN_FIGURES]) {
        targets[0] = &medians.cpuTresk;
        targets[1] = &medians.memTresk;
        for (int t = 0; t < NUM_TESTS; t++) targets[2 + t] = &medians.testResults[t];
    }

    // The model's count, and its kept medians when they are still right
    // (fresh); otherwise the figures to take them from.
    static bool ReadMedians(SqlConnection& connection, ProcessorMedians& medians, bool& fresh,
                            std::vector<SqlRow>& figures, std::string& error) {
        const std::vector<SqlValue> model = {SqlValue::Text(medians.processorModel)};
        std::vector<SqlRow> rows;
        if (!connection.Execute(
                "SELECT COALESCE(SUM(result_count), 0) FROM processor_counts WHERE processor_model = $1", model, &rows,
                error)) {
            return false;
        }
        medians.resultCount = rows.at(0).at(0).AsInteger();
        if (medians.resultCount == 0) return true;
        rows.clear();
        if (!connection.Execute(
                "SELECT result_count, " + MedianColumns() + " FROM processor_medians WHERE processor_model = $1", model,
                &rows, error)) {
            return false;
        }
        if (!rows.empty() && rows[0].at(0).AsInteger() == medians.resultCount) {
            double* targets[MEDIAN_FIGURES];
            MedianTargets(medians, targets);
            for (int c = 0; c < MEDIAN_FIGURES; c++) *targets[c] = rows[0].at(1 + c).AsReal();
            fresh = true;
            return true;
        }
        return connection.Execute(MedianQuery(connection.Dialect()), model, &figures, error);
    }

    // PostgreSQL takes the medians itself (percentile_cont: the mean of the
    // middle two for an even count); SQLite has no such function, so its
    // figures come here, read in the same snapshot as the count.
    static bool DatabaseTakesMedians(SqlDialect dialect) { return dialect == SqlDialect::Postgres; }

    static const std::string& MedianQuery(SqlDialect dialect) {
        static const std::string figures = "SELECT " + MedianColumns() + " FROM results WHERE processor_model = $1";
        static const std::string medians = [] {
            std::string text = "SELECT COUNT(*)";
            for (const std::string& name : MedianColumnNames()) {
                text += ", percentile_cont(0.5) WITHIN GROUP (ORDER BY " + name + ")";
            }
            return text + " FROM results WHERE processor_model = $1";
        }();
        return DatabaseTakesMedians(dialect) ? medians : figures;
    }

    // Keeps `medians` unless newer ones (over more results) are kept already.
    static bool KeepMedians(SqlConnection& connection, ProcessorMedians& medians, std::string& error) {
        static const std::string upsert = [] {
            std::string updates =
                "result_count = excluded.result_count, cpu_tresk = excluded.cpu_tresk,"
                " mem_tresk = excluded.mem_tresk";
            for (int t = 0; t < NUM_TESTS; t++) {
                updates += ", " + ResultColumnName(t) + " = excluded." + ResultColumnName(t);
            }
            return "INSERT INTO processor_medians (processor_model, result_count, " + MedianColumns() + ") VALUES (" +
                   Placeholders(1, 2 + MEDIAN_FIGURES) + ") ON CONFLICT (processor_model) DO UPDATE SET " + updates +
                   " WHERE processor_medians.result_count < excluded.result_count";
        }();
        std::vector<SqlValue> values = {SqlValue::Text(medians.processorModel), SqlValue::Integer(medians.resultCount)};
        double* targets[MEDIAN_FIGURES];
        MedianTargets(medians, targets);
        for (double* figure : targets) values.push_back(SqlValue::Real(*figure));
        return connection.Execute(upsert, values, nullptr, error);
    }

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
        double width = histogram.high - histogram.low;
        if (width <= 0) {
            // Every result has the same score: one bar, not many empty ones.
            histogram.counts.assign(1, count);
            return true;
        }
        histogram.counts.assign(bins, 0);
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
    auto opener = [connection](std::string& reason) {
        return OpenSqlConnection(connection, reason, SqlOpening::ExistingOnly);
    };
    auto store = std::make_unique<SqlResultStore>(opener, version);
    store->Pool().GiveBack(std::move(first));
    return store;
}
