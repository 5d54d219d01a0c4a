#include "GeneratedResults.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "results/TestCatalog.h"
#include "server/storage/ModelHistory.h"
#include "server/storage/ResultSchema.h"
#include "server/storage/ResultStore.h"
#include "server/storage/SqlConnection.h"

namespace {
// Rows per statement on PostgreSQL: large enough to be fast, small enough to
// keep each statement's memory modest.
const int64_t ROWS_PER_STATEMENT = 200000;

// Where the figures of model 0 are centred; every model scales them by its own factor.
// clang-format off
const double RESULT_CENTRES[NUM_TESTS] = {
    4200, 2900, 9.5e6, 5100, 9.0e7, 6.3e7, 420, 180, 1900,
    3100, 21000, 5200, 4800, 3600, 92, 11000,
};
const double SIMD_CENTRES[NUM_SIMD_SUBTESTS] = {510, 1900, 0, 0, 0};
const double ENCRYPTION_CENTRES[NUM_ENCRYPTION_SUBTESTS] = {3.1e7, 5.5e7, 4.0e6};
// clang-format on
const double CPU_TRESK_CENTRE = 1650;
const double MEM_TRESK_CENTRE = 1200;

// Every model runs its own number of kernel versions, from 10 to 40.
const int FEWEST_KERNEL_VERSIONS = 10;
const int MOST_KERNEL_VERSIONS = 40;

const char* const OS_NAMES[] = {"Debian GNU/Linux 12 (bookworm)", "Ubuntu 24.04.1 LTS",
                                "Raspbian GNU/Linux 11 (bullseye)", "Fedora Linux 41 (Server Edition)"};

// What the back ends write differently: the row numbers, a hex text, a salt
// and the name of a double.
struct GeneratorWords {
    const char* rowSourceStart;  // a table "source" of numbers n from $1 to $2
    const char* hashOfN;
    const char* randomSalt;
    const char* realType;
    const char* refreshStatistics;  // after the fill, for the query planner
    const char* prepareFill;        // before it: room for the indexes being filled
};

const GeneratorWords& WordsOf(SqlDialect dialect) {
    static const GeneratorWords sqlite = {
        "WITH RECURSIVE source(n) AS (SELECT $1 UNION ALL SELECT n + 1 FROM source WHERE n < $2) ",
        "printf('%064x', n)",
        "ABS(RANDOM() % 100000)",
        "REAL",
        "ANALYZE",
        "PRAGMA cache_size = -262144"};
    static const GeneratorWords postgres = {
        "WITH source(n) AS (SELECT generate_series(CAST($1 AS BIGINT), CAST($2 AS BIGINT))) ",
        "lpad(to_hex(n), 64, '0')",
        "CAST(FLOOR(random() * 100000) AS INTEGER)",
        "DOUBLE PRECISION",
        "VACUUM (ANALYZE) results",
        "SET maintenance_work_mem = '256MB'"};
    return dialect == SqlDialect::Sqlite ? sqlite : postgres;
}

// A figure spread by +-15 % around `centre` times the model's scale, from a
// fixed scramble of n (different for every `seed`): the square of a linear
// one, modulo a prime, so that no run of a model's rows (a kernel version's
// every V-th row) drifts with n as a linear scramble's strides can.
std::string Figure(double centre, int seed, const GeneratorWords& words) {
    std::string linear =
        "((n * " + std::to_string(104729 + 7919 * seed) + " + " + std::to_string(seed * 31) + ") % 1000003)";
    std::string spread = "CAST((" + linear + " * " + linear + " + " + std::to_string(seed) + ") % 1000003 AS " +
                         words.realType + ") / 1000003";
    return std::to_string(centre) + " * scale * (0.85 + 0.3 * " + spread + ")";
}

// Each model's q-th result (q = n / models) runs kernel version q mod V of
// the model's own V (10 to 40) and, in blocks of V, each operating system in turn.
std::string OsChoice() {
    std::string choice = "CASE (q / versions) % " + std::to_string(std::size(OS_NAMES));
    for (size_t i = 0; i + 1 < std::size(OS_NAMES); i++) {
        choice += " WHEN " + std::to_string(i) + " THEN '" + OS_NAMES[i] + "'";
    }
    return choice + " ELSE '" + OS_NAMES[std::size(OS_NAMES) - 1] + "' END";
}

// The value of every column of RecordColumns() for row number n.
std::vector<std::string> ColumnValues(const GeneratorWords& words) {
    std::vector<std::string> values = {
        words.randomSalt,
        "1767225600 + (n * 104729) % 31536000",  // a year of registrations from 2026-01-01
        "'BL_' || time_stamp || '.ox'",
        words.hashOfN,
        "'ARM ' || model || ' ' || cores || ' Core ' || frequency || ' MHz'",
        "model",
        "'Synthetic Boards'",
        "'Board ' || m",
        OsChoice(),
        "'6.1.0-' || (q % versions) || '-arm64'",
        "CASE WHEN m % 2 = 0 THEN 'armv7l_linux' ELSE 'aarch64_linux' END",
        "1",
        "cores",
        "cores",
        "frequency",
        "1024 * (1 + m % 8)",
        "cores",
        "time_stamp",
        Figure(CPU_TRESK_CENTRE, 1, words),
        Figure(MEM_TRESK_CENTRE, 2, words),
    };
    int seed = 3;
    for (double centre : RESULT_CENTRES) values.push_back(Figure(centre, seed++, words));
    for (const TestDescriptor& test : TEST_CATALOG) {
        for (int s = 0; s < test.subResultCount; s++) {
            int slot = test.subResults[s].slot;
            double centre = test.number == CPU_TEST_SIMD ? SIMD_CENTRES[slot] : ENCRYPTION_CENTRES[slot];
            values.push_back(Figure(centre, seed++, words));
        }
    }
    values.push_back("0");   // implausible: an honest spread has none
    values.push_back("''");  // and no reason
    return values;
}

std::string InsertStatement(SqlDialect dialect) {
    const GeneratorWords& words = WordsOf(dialect);
    std::vector<std::string> values = ColumnValues(words);
    std::string columns;
    std::string selected;
    for (size_t i = 0; i < RecordColumns().size(); i++) {
        columns += (i ? ", " : "") + RecordColumns()[i].name;
        selected += (i ? ", " : "") + values[i];
    }
    // n's model m, its name, cores, clock and scale; a time stamp within 2026.
    std::string perRow =
        "SELECT n, m, 'Synthetic Core ' || m AS model, 2 + 2 * (m % 4) AS cores, 1000 + 100 * (m % 15) AS frequency,"
        " CAST(0.6 + 0.09 * (m % 11) + 0.02 * (m % 7) AS " +
        std::string(words.realType) +
        ") AS scale,"
        " 20260000000000 + ((n * 7919) % 336 / 28 + 1) * 100000000 + ((n * 7919) % 28 + 1) * 1000000"
        " + (n * 31 % 24) * 10000 + (n * 17 % 60) * 100 + n * 13 % 60 AS time_stamp"
        ", q, " +
        std::to_string(FEWEST_KERNEL_VERSIONS) + " + (m * 7) % " +
        std::to_string(MOST_KERNEL_VERSIONS - FEWEST_KERNEL_VERSIONS + 1) +
        " AS versions FROM (SELECT n, n % $3 AS m, n / $3 AS q FROM source) AS numbered";
    return std::string(words.rowSourceStart) + "INSERT INTO results (" + columns + ") SELECT " + selected + " FROM (" +
           perRow + ") AS generated";
}

// Evidence for the rows generated from id `$1` on, by a class of 0 to 9
// scrambled from the id (so that every model, whatever the number of models,
// gets all of them): 0 to 5 clean, 6 noisy, 7 noisy and mixed, 8 throttled,
// 9 none; the disturbed ones' scores a fifth lower, as a busy machine's are.
// No per-test rows: the model pages count and filter by the result's own row
// and the counts. {class} stands for the class.
const char* const EVIDENCE_STATEMENTS[] = {
    "INSERT INTO result_evidence (result_id, signature, processor_kinds, clean)"
    " SELECT id, 'signed', '', CASE WHEN {class} < 6 THEN 1 ELSE 0 END FROM results WHERE id >= $1 AND {class} <> 9",
    "UPDATE results SET clean = 1 WHERE id >= $1 AND {class} < 6",
    "UPDATE results SET cpu_tresk = cpu_tresk * 0.8, mem_tresk = mem_tresk * 0.8"
    " WHERE id >= $1 AND {class} IN (6, 7, 8)",
};
const char EVIDENCE_CLASS[] = "(id * 7919 % 1009 % 10)";

// Which generated rows have each verdict other than clean.
const std::pair<const char*, const char*> GENERATED_VERDICTS[] = {
    {"noisy", "{class} IN (6, 7)"},
    {"mixed", "{class} = 7"},
    {"throttled", "{class} = 8"},
};

std::string WithClass(std::string sql) {
    for (size_t at = sql.find("{class}"); at != std::string::npos; at = sql.find("{class}", at)) {
        sql.replace(at, 7, EVIDENCE_CLASS);
    }
    return sql;
}

bool AddEvidence(SqlConnection& connection, int64_t start, std::string& error) {
    for (const char* sql : EVIDENCE_STATEMENTS) {
        if (!connection.Execute(WithClass(sql), {SqlValue::Integer(start)}, nullptr, error)) return false;
    }
    for (const auto& verdict : GENERATED_VERDICTS) {
        std::string sql =
            "INSERT INTO processor_verdicts (processor_model, verdict, result_count)"
            " SELECT processor_model, $2, COUNT(*) FROM results WHERE id >= $1 AND " +
            WithClass(verdict.second) +
            " GROUP BY processor_model ON CONFLICT (processor_model, verdict)"
            " DO UPDATE SET result_count = processor_verdicts.result_count + excluded.result_count";
        if (!connection.Execute(sql, {SqlValue::Integer(start), SqlValue::Text(verdict.first)}, nullptr, error)) {
            return false;
        }
    }
    return true;
}

bool InsertRows(SqlConnection& connection, int64_t first, int64_t last, int processorModels, std::string& error) {
    static const std::string sqlite = InsertStatement(SqlDialect::Sqlite);
    static const std::string postgres = InsertStatement(SqlDialect::Postgres);
    const std::string& sql = connection.Dialect() == SqlDialect::Sqlite ? sqlite : postgres;
    return connection.Execute(
        sql, {SqlValue::Integer(first), SqlValue::Integer(last), SqlValue::Integer(processorModels)}, nullptr, error);
}
}  // namespace

bool FillWithGeneratedResults(const std::string& connection, int64_t count, int processorModels, std::string& error) {
    if (count < 0 || processorModels < 1) {
        error = "nothing to generate: give a count of 0 or more and at least one processor model";
        return false;
    }
    if (!OpenResultStore(connection, error)) return false;
    std::unique_ptr<SqlConnection> database = OpenSqlConnection(connection, error);
    if (!database) return false;
    // Row numbers continue after the highest id, so the hashes stay unique
    // when a database is filled twice.
    std::vector<SqlRow> rows;
    if (!database->Execute("SELECT COALESCE(MAX(id), 0) FROM results", {}, &rows, error)) return false;
    int64_t start = rows.at(0).at(0).AsInteger() + 1;
    const GeneratorWords& words = WordsOf(database->Dialect());
    if (!database->Execute(words.prepareFill, {}, nullptr, error) || !database->Begin(true, error)) return false;
    for (int64_t first = start; first < start + count; first += ROWS_PER_STATEMENT) {
        int64_t last = std::min(first + ROWS_PER_STATEMENT, start + count) - 1;
        if (!InsertRows(*database, first, last, processorModels, error)) {
            database->Rollback();
            return false;
        }
    }
    // The counts every registration keeps, brought up to date in the same transaction.
    if (!AddEvidence(*database, start, error) ||
        !database->Execute("INSERT INTO processor_counts (processor_model, result_count, evidence_count, clean_count)"
                           " SELECT r.processor_model, COUNT(*), COUNT(e.result_id), SUM(r.clean)"
                           " FROM results AS r LEFT JOIN result_evidence AS e ON e.result_id = r.id"
                           " WHERE TRUE GROUP BY r.processor_model"
                           " ON CONFLICT (processor_model) DO UPDATE SET result_count = excluded.result_count,"
                           " evidence_count = excluded.evidence_count, clean_count = excluded.clean_count",
                           {}, nullptr, error)) {
        database->Rollback();
        return false;
    }
    if (!database->Commit(error)) return false;
    return database->Execute(words.refreshStatistics, {}, nullptr, error);
}

std::string GeneratedModelName(int model) { return "Synthetic Core " + std::to_string(model); }

bool ScaleFromKernelVersion(const std::string& connection, const std::string& model, const std::string& column,
                            double factor, size_t fromVersion, std::string& error) {
    std::unique_ptr<SqlConnection> database = OpenSqlConnection(connection, error, SqlOpening::ExistingOnly);
    if (!database) return false;
    std::vector<SqlRow> rows;
    if (!database->Execute("SELECT DISTINCT kernel FROM results WHERE processor_model = $1", {SqlValue::Text(model)},
                           &rows, error)) {
        return false;
    }
    std::vector<std::string> versions;
    for (const SqlRow& row : rows) versions.push_back(row.at(0).AsText());
    std::sort(versions.begin(), versions.end(), VersionBefore);
    if (fromVersion >= versions.size()) {
        error = model + " has " + std::to_string(versions.size()) + " kernel versions, not " +
                std::to_string(fromVersion + 1);
        return false;
    }
    bool scaled = InTransaction(*database, true, error, [&] {
        for (size_t v = fromVersion; v < versions.size(); v++) {
            if (!database->Execute("UPDATE results SET " + column + " = " + column +
                                       " * $2 WHERE processor_model = $1 AND kernel = $3",
                                   {SqlValue::Text(model), SqlValue::Real(factor), SqlValue::Text(versions[v])},
                                   nullptr, error)) {
                return false;
            }
        }
        // Nothing taken from the figures before stays.
        for (const char* table : {"processor_medians", "processor_clean_medians", "processor_reference",
                                  "processor_history", "processor_changes"}) {
            if (!database->Execute(std::string("DELETE FROM ") + table + " WHERE processor_model = $1",
                                   {SqlValue::Text(model)}, nullptr, error)) {
                return false;
            }
        }
        return true;
    });
    return scaled;
}
