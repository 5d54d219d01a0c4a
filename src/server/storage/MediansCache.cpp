#include "server/storage/MediansCache.h"

#include <algorithm>

#include "server/storage/EvidenceTables.h"
#include "server/storage/ResultSchema.h"

namespace {

// The table each scope's medians are kept in.
const char* KeptMediansTable(ResultScope scope) {
    return scope == ResultScope::All ? "processor_medians" : "processor_clean_medians";
}

// The figures whose medians are taken, in the order of MedianColumns().
const int MEDIAN_FIGURES = 2 + NUM_TESTS;

const std::vector<std::string>& MedianColumnNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list = {"cpu_tresk", "mem_tresk"};
        for (int t = 0; t < NUM_TESTS; t++) list.push_back(ResultColumnName(t));
        return list;
    }();
    return names;
}

const std::string& MedianColumns() {
    static const std::string list = [] {
        std::string text;
        for (const std::string& name : MedianColumnNames()) text += (text.empty() ? "" : ", ") + name;
        return text;
    }();
    return list;
}

void MedianTargets(ProcessorMedians& medians, double* (&targets)[MEDIAN_FIGURES]) {
    targets[0] = &medians.cpuTresk;
    targets[1] = &medians.memTresk;
    for (int t = 0; t < NUM_TESTS; t++) targets[2 + t] = &medians.testResults[t];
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

// PostgreSQL takes the medians itself (percentile_cont: the mean of the
// middle two for an even count); SQLite has no such function, so its
// figures come here, read in the same snapshot as the count.
bool DatabaseTakesMedians(SqlDialect dialect) { return dialect == SqlDialect::Postgres; }

std::string MedianQuery(SqlDialect dialect, ResultScope scope) {
    static const std::string figures = "SELECT " + MedianColumns() + " FROM results WHERE processor_model = $1";
    static const std::string medians = [] {
        std::string text = "SELECT COUNT(*)";
        for (const std::string& name : MedianColumnNames()) {
            text += ", percentile_cont(0.5) WITHIN GROUP (ORDER BY " + name + ")";
        }
        return text + " FROM results WHERE processor_model = $1";
    }();
    return (DatabaseTakesMedians(dialect) ? medians : figures) + ScopeCondition(scope);
}

// The model's count, and its kept medians when they are still right
// (fresh); otherwise the figures to take them from.
bool ReadKeptMedians(SqlConnection& connection, ResultScope scope, ProcessorMedians& medians, bool& fresh,
                     std::vector<SqlRow>& figures, std::string& error) {
    const std::vector<SqlValue> model = {SqlValue::Text(medians.processorModel)};
    std::vector<SqlRow> rows;
    if (!connection.Execute("SELECT COALESCE(SUM(" + std::string(ScopeCount(scope)) +
                                "), 0) FROM processor_counts WHERE processor_model = $1",
                            model, &rows, error)) {
        return false;
    }
    medians.resultCount = rows.at(0).at(0).AsInteger();
    if (medians.resultCount == 0) return true;
    rows.clear();
    if (!connection.Execute("SELECT result_count, " + MedianColumns() + " FROM " + KeptMediansTable(scope) +
                                " WHERE processor_model = $1",
                            model, &rows, error)) {
        return false;
    }
    if (!rows.empty() && rows[0].at(0).AsInteger() == medians.resultCount) {
        double* targets[MEDIAN_FIGURES];
        MedianTargets(medians, targets);
        for (int c = 0; c < MEDIAN_FIGURES; c++) *targets[c] = rows[0].at(1 + c).AsReal();
        fresh = true;
        return true;
    }
    return connection.Execute(MedianQuery(connection.Dialect(), scope), model, &figures, error);
}

// The medians of the figures MedianQuery read.
void TakeMedians(SqlDialect dialect, const std::vector<SqlRow>& figures, ProcessorMedians& medians) {
    double* targets[MEDIAN_FIGURES];
    MedianTargets(medians, targets);
    if (DatabaseTakesMedians(dialect)) {
        const SqlRow& row = figures.at(0);
        medians.resultCount = row.at(0).AsInteger();
        for (int c = 0; c < MEDIAN_FIGURES; c++) *targets[c] = row.at(1 + c).AsReal();
        return;
    }
    medians.resultCount = static_cast<int64_t>(figures.size());
    std::vector<double> values(figures.size());
    for (int c = 0; c < MEDIAN_FIGURES; c++) {
        for (size_t r = 0; r < figures.size(); r++) values[r] = figures[r].at(c).AsReal();
        *targets[c] = MedianOf(values);
    }
}

// Keeps `medians` unless newer ones (over more results) are kept already.
bool KeepMedians(SqlConnection& connection, ResultScope scope, const ProcessorMedians& medians, std::string& error) {
    const std::string table = KeptMediansTable(scope);
    const std::string upsert = [&] {
        std::string updates =
            "result_count = excluded.result_count, cpu_tresk = excluded.cpu_tresk,"
            " mem_tresk = excluded.mem_tresk";
        for (int t = 0; t < NUM_TESTS; t++) {
            updates += ", " + ResultColumnName(t) + " = excluded." + ResultColumnName(t);
        }
        return "INSERT INTO " + table + " (processor_model, result_count, " + MedianColumns() + ") VALUES (" +
               Placeholders(1, 2 + MEDIAN_FIGURES) + ") ON CONFLICT (processor_model) DO UPDATE SET " + updates +
               " WHERE " + table + ".result_count < excluded.result_count";
    }();
    std::vector<SqlValue> values = {SqlValue::Text(medians.processorModel), SqlValue::Integer(medians.resultCount),
                                    SqlValue::Real(medians.cpuTresk), SqlValue::Real(medians.memTresk)};
    for (double figure : medians.testResults) values.push_back(SqlValue::Real(figure));
    return connection.Execute(upsert, values, nullptr, error);
}

// The median of one score of a model's results in `scope`, read from the
// model's index on that score: the middle one or two rows in its order.
bool IndexedMedian(SqlConnection& connection, const std::string& column, const ProcessorSummary& summary,
                   double& median, std::string& error) {
    int64_t n = summary.basisCount;
    median = 0;
    if (n == 0) return true;
    std::vector<SqlRow> rows;
    if (!connection.Execute(
            "SELECT " + column + " FROM results WHERE processor_model = $1" + ScopeCondition(summary.basis) +
                " ORDER BY " + column + " LIMIT $2 OFFSET $3",
            {SqlValue::Text(summary.processorModel), SqlValue::Integer(2 - n % 2), SqlValue::Integer((n - 1) / 2)},
            &rows, error)) {
        return false;
    }
    double sum = 0;
    for (const SqlRow& row : rows) sum += row.at(0).AsReal();
    median = rows.empty() ? 0 : sum / static_cast<double>(rows.size());
    return true;
}

// A kept median row (count, CPU Tresk, Memory Tresk from column `first`
// on) that is still right for `summary`.
bool KeptFor(const SqlRow& row, size_t first, ProcessorSummary& summary) {
    if (row.at(first).kind == SqlValue::Kind::Null || row[first].AsInteger() != summary.basisCount) return false;
    summary.medianCpuTresk = row.at(first + 1).AsReal();
    summary.medianMemTresk = row.at(first + 2).AsReal();
    return true;
}

}  // namespace

bool ReadModelMedians(SqlConnection& connection, const std::string& processorModel, ResultScope scope,
                      ProcessorMedians& medians, std::string& error) {
    medians = ProcessorMedians();
    medians.processorModel = processorModel;
    medians.scope = scope;
    bool fresh = false;
    std::vector<SqlRow> figures;
    bool read = InTransaction(connection, false, error,
                              [&] { return ReadKeptMedians(connection, scope, medians, fresh, figures, error); });
    if (!read) return false;
    if (fresh || medians.resultCount == 0) return true;
    TakeMedians(connection.Dialect(), figures, medians);
    // Kept for the next page; the medians are right whether or not that
    // succeeds (another server may have kept newer ones meanwhile).
    std::string ignored;
    KeepMedians(connection, scope, medians, ignored);
    return true;
}

bool ReadProcessorSummaries(SqlConnection& connection, std::vector<ProcessorSummary>& processors, std::string& error) {
    processors.clear();
    return InTransaction(connection, false, error, [&] {
        // Each model's counts, which decide its basis, and its Tresk
        // medians of each scope where the kept ones are still right; the
        // others come from the model's indexes.
        std::vector<SqlRow> rows;
        if (!connection.Execute(
                "SELECT c.processor_model, c.result_count, c.clean_count, c.implausible_count,"
                " c.implausible_clean_count, m.result_count, m.cpu_tresk, m.mem_tresk,"
                " k.result_count, k.cpu_tresk, k.mem_tresk"
                " FROM processor_counts AS c LEFT JOIN processor_medians AS m ON m.processor_model = c.processor_model"
                " LEFT JOIN processor_clean_medians AS k ON k.processor_model = c.processor_model"
                " ORDER BY c.result_count DESC, c.processor_model",
                {}, &rows, error)) {
            return false;
        }
        for (const SqlRow& row : rows) {
            ProcessorSummary summary;
            summary.processorModel = row.at(0).AsText();
            ModelVerdicts counts;
            counts.resultCount = row.at(1).AsInteger();
            counts.clean = row.at(2).AsInteger();
            counts.implausible = row.at(3).AsInteger();
            counts.implausibleClean = row.at(4).AsInteger();
            summary.resultCount = counts.resultCount;
            summary.implausible = counts.implausible;
            summary.basis = BasisOf(counts);
            summary.basisCount = CountInScope(counts, summary.basis);
            bool kept = KeptFor(row, summary.basis == ResultScope::All ? 5 : 8, summary);
            if (!kept && (!IndexedMedian(connection, "cpu_tresk", summary, summary.medianCpuTresk, error) ||
                          !IndexedMedian(connection, "mem_tresk", summary, summary.medianMemTresk, error))) {
                return false;
            }
            processors.push_back(summary);
        }
        return true;
    });
}

bool KeepModelMedians(SqlConnection& connection, const ProcessorMedians& medians, std::string& error) {
    return KeepMedians(connection, medians.scope, medians, error);
}
