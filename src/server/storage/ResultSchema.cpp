#include "server/storage/ResultSchema.h"

#include <cctype>
#include <ctime>
#include <iterator>

#include "results/TestCatalog.h"

namespace {
// Sub-result columns index test * SUB_RESULT_SLOTS + slot.
const int SUB_RESULT_SLOTS = 16;

// Statements of one schema version. Where the back ends' types differ the
// text says {id} (the key column) and {real} (a double), filled per back end.
struct MigrationStep {
    int version;
    const char* sql;
};

// clang-format off
const MigrationStep MIGRATIONS[] = {
    {1, "CREATE TABLE results ("
        " {id},"
        " filename_salt INTEGER NOT NULL,"
        " registered_at BIGINT NOT NULL,"
        " upload_name TEXT NOT NULL,"
        " content_hash TEXT NOT NULL UNIQUE,"
        " processor TEXT NOT NULL,"
        " processor_model TEXT NOT NULL,"
        " manufacturer TEXT NOT NULL,"
        " device TEXT NOT NULL,"
        " os TEXT NOT NULL,"
        " kernel TEXT NOT NULL,"
        " architecture TEXT NOT NULL,"
        " num_sockets INTEGER NOT NULL,"
        " num_cores INTEGER NOT NULL,"
        " num_logicals INTEGER NOT NULL,"
        " cpu_frequency INTEGER NOT NULL,"
        " memory BIGINT NOT NULL,"
        " num_test_processes INTEGER NOT NULL,"
        " time_stamp BIGINT NOT NULL,"
        " cpu_tresk {real} NOT NULL,"
        " mem_tresk {real} NOT NULL,"
        " cpu_integer_math {real} NOT NULL,"
        " cpu_floatingpoint_math {real} NOT NULL,"
        " cpu_prime {real} NOT NULL,"
        " cpu_sorting {real} NOT NULL,"
        " cpu_encryption {real} NOT NULL,"
        " cpu_compression {real} NOT NULL,"
        " cpu_singlethread {real} NOT NULL,"
        " cpu_physics {real} NOT NULL,"
        " cpu_matrix_mult_sse {real} NOT NULL,"
        " me_alloc_s {real} NOT NULL,"
        " me_read_s {real} NOT NULL,"
        " me_read_l {real} NOT NULL,"
        " me_write {real} NOT NULL,"
        " me_large {real} NOT NULL,"
        " me_latency {real} NOT NULL,"
        " me_threaded {real} NOT NULL,"
        " cpu_mm {real} NOT NULL,"
        " cpu_sse {real} NOT NULL,"
        " cpu_fma {real} NOT NULL,"
        " cpu_avx {real} NOT NULL,"
        " cpu_avx512 {real} NOT NULL,"
        " m_cpu_enc_sha {real} NOT NULL,"
        " m_cpu_enc_aes {real} NOT NULL,"
        " m_cpu_enc_ecdsa {real} NOT NULL)"},
    // Listings newest first, whole or by processor model, OS or time stamp.
    {1, "CREATE INDEX results_processor_model_id ON results (processor_model, id)"},
    {1, "CREATE INDEX results_os_id ON results (os, id)"},
    {1, "CREATE INDEX results_time_stamp_id ON results (time_stamp, id)"},
    // Medians and distributions of the Tresk scores within one model.
    {1, "CREATE INDEX results_processor_model_cpu_tresk ON results (processor_model, cpu_tresk)"},
    {1, "CREATE INDEX results_processor_model_mem_tresk ON results (processor_model, mem_tresk)"},
    // Each model's medians as last computed, with the number of results
    // they were taken over: still right while that number has not changed
    // (results are only ever added).
    {2, "CREATE TABLE processor_medians ("
        " processor_model TEXT PRIMARY KEY,"
        " result_count BIGINT NOT NULL,"
        " cpu_tresk {real} NOT NULL,"
        " mem_tresk {real} NOT NULL,"
        " cpu_integer_math {real} NOT NULL,"
        " cpu_floatingpoint_math {real} NOT NULL,"
        " cpu_prime {real} NOT NULL,"
        " cpu_sorting {real} NOT NULL,"
        " cpu_encryption {real} NOT NULL,"
        " cpu_compression {real} NOT NULL,"
        " cpu_singlethread {real} NOT NULL,"
        " cpu_physics {real} NOT NULL,"
        " cpu_matrix_mult_sse {real} NOT NULL,"
        " me_alloc_s {real} NOT NULL,"
        " me_read_s {real} NOT NULL,"
        " me_read_l {real} NOT NULL,"
        " me_write {real} NOT NULL,"
        " me_large {real} NOT NULL,"
        " me_latency {real} NOT NULL,"
        " me_threaded {real} NOT NULL)"},
    // The number of results of each model, kept by every registration in
    // its own transaction: the processors page and the counts of whole
    // listings read it instead of counting a million rows.
    {3, "CREATE TABLE processor_counts (processor_model TEXT PRIMARY KEY, result_count BIGINT NOT NULL)"},
    {3, "INSERT INTO processor_counts (processor_model, result_count)"
        " SELECT processor_model, COUNT(*) FROM results GROUP BY processor_model"},
    // The evidence a result came with: a row in result_evidence when it has
    // any (results registered before have none), and one row per test with
    // its verdicts, iterations and placement kinds as JSON arrays.
    {4, "CREATE TABLE result_evidence ("
        " result_id BIGINT PRIMARY KEY REFERENCES results (id),"
        " signature TEXT NOT NULL,"
        " processor_kinds TEXT NOT NULL,"
        " clean INTEGER NOT NULL)"},
    {4, "CREATE TABLE result_test_evidence ("
        " result_id BIGINT NOT NULL REFERENCES results (id),"
        " test INTEGER NOT NULL,"
        " verdicts TEXT NOT NULL,"
        " iterations TEXT NOT NULL,"
        " placement_kinds TEXT NOT NULL,"
        " PRIMARY KEY (result_id, test))"},
    // Whether a result is clean (every test judged clean), on its row: a
    // model's clean results are found, and their scores ordered, by index.
    {4, "ALTER TABLE results ADD COLUMN clean INTEGER NOT NULL DEFAULT 0"},
    {4, "CREATE INDEX results_processor_model_clean_cpu_tresk ON results (processor_model, clean, cpu_tresk)"},
    {4, "CREATE INDEX results_processor_model_clean_mem_tresk ON results (processor_model, clean, mem_tresk)"},
    // Kept by every registration, as processor_counts is: each model's
    // results with evidence and clean ones, and per verdict other than
    // clean the results with it on a test or more.
    {4, "ALTER TABLE processor_counts ADD COLUMN clean_count BIGINT NOT NULL DEFAULT 0"},
    {4, "ALTER TABLE processor_counts ADD COLUMN evidence_count BIGINT NOT NULL DEFAULT 0"},
    {4, "CREATE TABLE processor_verdicts ("
        " processor_model TEXT NOT NULL,"
        " verdict TEXT NOT NULL,"
        " result_count BIGINT NOT NULL,"
        " PRIMARY KEY (processor_model, verdict))"},
    // The clean results' medians, kept as processor_medians keeps those of all.
    {4, "CREATE TABLE processor_clean_medians ("
        " processor_model TEXT PRIMARY KEY,"
        " result_count BIGINT NOT NULL,"
        " cpu_tresk {real} NOT NULL,"
        " mem_tresk {real} NOT NULL,"
        " cpu_integer_math {real} NOT NULL,"
        " cpu_floatingpoint_math {real} NOT NULL,"
        " cpu_prime {real} NOT NULL,"
        " cpu_sorting {real} NOT NULL,"
        " cpu_encryption {real} NOT NULL,"
        " cpu_compression {real} NOT NULL,"
        " cpu_singlethread {real} NOT NULL,"
        " cpu_physics {real} NOT NULL,"
        " cpu_matrix_mult_sse {real} NOT NULL,"
        " me_alloc_s {real} NOT NULL,"
        " me_read_s {real} NOT NULL,"
        " me_read_l {real} NOT NULL,"
        " me_write {real} NOT NULL,"
        " me_large {real} NOT NULL,"
        " me_latency {real} NOT NULL,"
        " me_threaded {real} NOT NULL)"},
    // Whether a result is implausible for its model, judged when it was
    // stored, with the reason; the model's figures leave those out, so its
    // indexes on the scores lead with it.
    {5, "ALTER TABLE results ADD COLUMN implausible INTEGER NOT NULL DEFAULT 0"},
    {5, "ALTER TABLE results ADD COLUMN implausible_reason TEXT NOT NULL DEFAULT ''"},
    {5, "DROP INDEX results_processor_model_cpu_tresk"},
    {5, "DROP INDEX results_processor_model_mem_tresk"},
    {5, "DROP INDEX results_processor_model_clean_cpu_tresk"},
    {5, "DROP INDEX results_processor_model_clean_mem_tresk"},
    {5, "CREATE INDEX results_model_plausible_cpu_tresk ON results (processor_model, implausible, cpu_tresk)"},
    {5, "CREATE INDEX results_model_plausible_mem_tresk ON results (processor_model, implausible, mem_tresk)"},
    {5, "CREATE INDEX results_model_plausible_clean_cpu_tresk"
        " ON results (processor_model, implausible, clean, cpu_tresk)"},
    {5, "CREATE INDEX results_model_plausible_clean_mem_tresk"
        " ON results (processor_model, implausible, clean, mem_tresk)"},
    {5, "ALTER TABLE processor_counts ADD COLUMN implausible_count BIGINT NOT NULL DEFAULT 0"},
    {5, "ALTER TABLE processor_counts ADD COLUMN implausible_clean_count BIGINT NOT NULL DEFAULT 0"},
    // What a new result of a model is held against: the centre and spread
    // of each figure of the model's plausible results (JSON), and how many
    // results they were taken over.
    {5, "CREATE TABLE processor_reference ("
        " processor_model TEXT PRIMARY KEY,"
        " result_count BIGINT NOT NULL,"
        " scales TEXT NOT NULL)"},
    // Each model's history per kernel version and operating system as last
    // taken (JSON), per scope, with the number of results it was taken
    // over; changes_written says that the model's rows in processor_changes
    // were written from it.
    {5, "CREATE TABLE processor_history ("
        " processor_model TEXT NOT NULL,"
        " scope INTEGER NOT NULL,"
        " result_count BIGINT NOT NULL,"
        " changes_written INTEGER NOT NULL,"
        " history TEXT NOT NULL,"
        " PRIMARY KEY (processor_model, scope))"},
    // The steps of every model's history judged beyond the noise, over the
    // model's basis: what the changes page lists, newest first.
    {5, "CREATE TABLE processor_changes ("
        " processor_model TEXT NOT NULL,"
        " dimension TEXT NOT NULL,"
        " from_version TEXT NOT NULL,"
        " to_version TEXT NOT NULL,"
        " first_seen BIGINT NOT NULL,"
        " figures TEXT NOT NULL,"
        " PRIMARY KEY (processor_model, dimension, to_version))"},
    {5, "CREATE INDEX processor_changes_first_seen ON processor_changes (first_seen)"},
    // The machine's reference speeds while a result's runs ran (the
    // processor probe in Mop/s, the memory read probe in MB/s, each null
    // without readings) and whether each test's runs were back to back:
    // null on the evidence kept before, which has no reference.
    {6, "ALTER TABLE result_evidence ADD COLUMN processor_mops {real}"},
    {6, "ALTER TABLE result_evidence ADD COLUMN memory_read_mbps {real}"},
    {6, "ALTER TABLE result_evidence ADD COLUMN back_to_back INTEGER"},
};
// clang-format on

struct DialectWords {
    const char* idColumn;
    const char* realType;
    // Serialises migrations between processes (SQLite's BEGIN IMMEDIATE does already).
    const char* migrationLock;
};

const DialectWords& WordsOf(SqlDialect dialect) {
    static const DialectWords sqlite = {"id INTEGER PRIMARY KEY AUTOINCREMENT", "REAL", nullptr};
    static const DialectWords postgres = {"id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY", "DOUBLE PRECISION",
                                          "SELECT pg_advisory_xact_lock(7360917104362451)"};
    return dialect == SqlDialect::Sqlite ? sqlite : postgres;
}

std::string Replaced(std::string text, const std::string& word, const std::string& replacement) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + replacement.size())) {
        text.replace(at, word.size(), replacement);
    }
    return text;
}

std::string ForDialect(const char* sql, SqlDialect dialect) {
    const DialectWords& words = WordsOf(dialect);
    return Replaced(Replaced(sql, "{id}", words.idColumn), "{real}", words.realType);
}

bool ExecuteAll(SqlConnection& connection, const std::vector<std::string>& statements, std::string& error) {
    for (const std::string& sql : statements) {
        if (!connection.Execute(sql, {}, nullptr, error)) return false;
    }
    return true;
}

bool ApplyLocked(SqlConnection& connection, int& version, std::string& error) {
    const DialectWords& words = WordsOf(connection.Dialect());
    std::vector<std::string> setUp = {
        "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)"};
    if (words.migrationLock != nullptr) setUp.insert(setUp.begin(), words.migrationLock);
    if (!ExecuteAll(connection, setUp, error)) return false;
    std::vector<SqlRow> rows;
    if (!connection.Execute("SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {}, &rows, error)) return false;
    version = static_cast<int>(rows.at(0).at(0).AsInteger());
    int applying = 0;
    for (const MigrationStep& step : MIGRATIONS) {
        if (step.version <= version) continue;
        if (!connection.Execute(ForDialect(step.sql, connection.Dialect()), {}, nullptr, error)) return false;
        applying = step.version;
        bool lastOfVersion = &step == &MIGRATIONS[std::size(MIGRATIONS) - 1] || (&step + 1)->version != step.version;
        if (!lastOfVersion) continue;
        std::vector<SqlValue> applied = {SqlValue::Integer(applying), SqlValue::Integer(std::time(nullptr))};
        if (!connection.Execute("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)", applied, nullptr,
                                error)) {
            return false;
        }
        version = applying;
    }
    return true;
}

std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Readers and writers of the record's fields, one pair per kind of field.
#define TEXT_FIELD(column, member)                                                    \
    RecordColumn {                                                                    \
        column, [](const ResultRecord& r, int) { return SqlValue::Text(r.member); },  \
            [](ResultRecord& r, int, const SqlValue& v) { r.member = v.AsText(); }, 0 \
    }
#define INTEGER_FIELD(column, member)                                                            \
    RecordColumn {                                                                               \
        column, [](const ResultRecord& r, int) { return SqlValue::Integer(int64_t(r.member)); }, \
            [](ResultRecord& r, int, const SqlValue& v) {                                        \
                r.member = static_cast<decltype(r.member)>(v.AsInteger());                       \
            },                                                                                   \
            0                                                                                    \
    }
#define REAL_FIELD(column, member)                                                    \
    RecordColumn {                                                                    \
        column, [](const ResultRecord& r, int) { return SqlValue::Real(r.member); },  \
            [](ResultRecord& r, int, const SqlValue& v) { r.member = v.AsReal(); }, 0 \
    }

std::vector<RecordColumn> BuildRecordColumns() {
    std::vector<RecordColumn> columns = {
        INTEGER_FIELD("filename_salt", filenameSalt),
        INTEGER_FIELD("registered_at", registeredAt),
        TEXT_FIELD("upload_name", results.path),
        TEXT_FIELD("content_hash", contentHash),
        TEXT_FIELD("processor", results.machine.processor),
        TEXT_FIELD("processor_model", processorModel),
        TEXT_FIELD("manufacturer", results.machine.manufacturer),
        TEXT_FIELD("device", results.machine.device),
        TEXT_FIELD("os", results.machine.os),
        TEXT_FIELD("kernel", results.machine.kernel),
        TEXT_FIELD("architecture", results.machine.architecture),
        INTEGER_FIELD("num_sockets", results.machine.numSockets),
        INTEGER_FIELD("num_cores", results.machine.numCores),
        INTEGER_FIELD("num_logicals", results.machine.numLogicals),
        INTEGER_FIELD("cpu_frequency", results.machine.cpuFrequency),
        INTEGER_FIELD("memory", results.machine.memory),
        INTEGER_FIELD("num_test_processes", results.numTestProcesses),
        INTEGER_FIELD("time_stamp", results.timeStamp),
        REAL_FIELD("cpu_tresk", results.cpuTresk),
        REAL_FIELD("mem_tresk", results.memTresk),
    };
    for (const TestDescriptor& test : TEST_CATALOG) {
        columns.push_back({ResultColumnName(test.number),
                           [](const ResultRecord& r, int i) { return SqlValue::Real(r.results.testResults[i]); },
                           [](ResultRecord& r, int i, const SqlValue& v) { r.results.testResults[i] = v.AsReal(); },
                           test.number});
    }
    for (const TestDescriptor& test : TEST_CATALOG) {
        for (int s = 0; s < test.subResultCount; s++) {
            const SubResultDescriptor& sub = test.subResults[s];
            // The test and the slot in one index.
            columns.push_back({LowerCase(sub.resultsKey),
                               [](const ResultRecord& r, int i) {
                                   return SqlValue::Real(
                                       SubResultsOf(r.results, i / SUB_RESULT_SLOTS)[i % SUB_RESULT_SLOTS]);
                               },
                               [](ResultRecord& r, int i, const SqlValue& v) {
                                   SubResultsOf(r.results, i / SUB_RESULT_SLOTS)[i % SUB_RESULT_SLOTS] = v.AsReal();
                               },
                               test.number * SUB_RESULT_SLOTS + sub.slot});
        }
    }
    columns.push_back(INTEGER_FIELD("implausible", implausible));
    columns.push_back(TEXT_FIELD("implausible_reason", implausibleReason));
    return columns;
}
}  // namespace

bool ApplyMigrations(SqlConnection& connection, int& version, std::string& error) {
    if (!connection.Begin(true, error)) return false;
    if (ApplyLocked(connection, version, error) && connection.Commit(error)) return true;
    connection.Rollback();
    error = "cannot bring the database schema up to date: " + error;
    return false;
}

std::string ResultColumnName(int testNumber) { return LowerCase(TEST_CATALOG[testNumber].resultsKey); }

int LatestSchemaVersion() { return MIGRATIONS[std::size(MIGRATIONS) - 1].version; }

const std::vector<RecordColumn>& RecordColumns() {
    static const std::vector<RecordColumn> columns = BuildRecordColumns();
    return columns;
}

const std::string& RecordSelectList() {
    static const std::string list = [] {
        std::string text = "id";
        for (const RecordColumn& column : RecordColumns()) text += ", " + column.name;
        return text;
    }();
    return list;
}

ResultRecord RecordFromRow(const SqlRow& row) {
    ResultRecord record;
    record.dbId = row.at(0).AsInteger();
    const std::vector<RecordColumn>& columns = RecordColumns();
    for (size_t i = 0; i < columns.size(); i++) columns[i].write(record, columns[i].index, row.at(i + 1));
    record.results.checksum = ChecksumStatus::Verified;
    return record;
}
