#include "server/storage/EvidenceTables.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

const char CLEAN_VERDICT[] = "clean";

namespace {

using nlohmann::json;

std::string TextList(const std::vector<std::string>& texts) { return json(texts).dump(); }

std::string FigureList(const std::vector<double>& figures) { return json(figures).dump(); }

// A stored JSON array back into a list; what is not one reads as empty.
template <typename Item>
std::vector<Item> ListOf(const std::string& text) {
    std::vector<Item> items;
    json list = json::parse(text, nullptr, false);
    if (!list.is_array()) return items;
    for (const json& item : list) {
        if constexpr (std::is_same_v<Item, double>) {
            if (item.is_number()) items.push_back(item.get<double>());
        } else {
            if (item.is_string()) items.push_back(item.get<std::string>());
        }
    }
    return items;
}

// The result's verdicts other than clean, each once.
std::set<std::string> DisturbedVerdicts(const ResultEvidence& evidence) {
    std::set<std::string> verdicts;
    for (const TestEvidenceRecord& test : evidence.tests) {
        for (const std::string& verdict : test.verdicts) {
            if (verdict != CLEAN_VERDICT) verdicts.insert(verdict);
        }
    }
    return verdicts;
}

bool TestHasEvidence(const TestEvidenceRecord& test) {
    return !test.verdicts.empty() || !test.iterations.empty() || !test.placementKinds.empty();
}

// An optional reading as a column value: null when there is none.
SqlValue OptionalReal(const std::optional<double>& value) { return value ? SqlValue::Real(*value) : SqlValue(); }

std::optional<double> OptionalReal(const SqlValue& value) {
    if (value.kind == SqlValue::Kind::Null) return std::nullopt;
    return value.AsReal();
}

// "result_id IN ($1, ...)" over the records' ids, appended to `params`.
std::string IdList(const std::vector<ResultRecord*>& records, std::vector<SqlValue>& params) {
    for (const ResultRecord* record : records) params.push_back(SqlValue::Integer(record->dbId));
    return "result_id IN (" + Placeholders(1, records.size()) + ")";
}

}  // namespace

bool WriteEvidence(SqlConnection& connection, int64_t resultId, const std::string& processorModel,
                   const ResultEvidence& evidence, std::string& error) {
    if (!evidence.present) return true;
    SqlValue id = SqlValue::Integer(resultId);
    if (!connection.Execute(
            "INSERT INTO result_evidence (result_id, signature, processor_kinds, clean,"
            " processor_mops, memory_read_mbps, back_to_back) VALUES ($1, $2, $3, $4, $5, $6, $7)",
            {id, SqlValue::Text(evidence.signature), SqlValue::Text(evidence.processorKinds),
             SqlValue::Integer(evidence.clean ? 1 : 0), OptionalReal(evidence.reference.processorMops),
             OptionalReal(evidence.reference.memoryReadMBps), SqlValue::Integer(evidence.reference.backToBack ? 1 : 0)},
            nullptr, error)) {
        return false;
    }
    for (int t = 0; t < NUM_TESTS; t++) {
        const TestEvidenceRecord& test = evidence.tests[t];
        if (!TestHasEvidence(test)) continue;
        if (!connection.Execute(
                "INSERT INTO result_test_evidence (result_id, test, verdicts, iterations, "
                "placement_kinds) VALUES ($1, $2, $3, $4, $5)",
                {id, SqlValue::Integer(t), SqlValue::Text(TextList(test.verdicts)),
                 SqlValue::Text(FigureList(test.iterations)), SqlValue::Text(TextList(test.placementKinds))},
                nullptr, error)) {
            return false;
        }
    }
    if (evidence.clean && !connection.Execute("UPDATE results SET clean = 1 WHERE id = $1", {id}, nullptr, error)) {
        return false;
    }
    for (const std::string& verdict : DisturbedVerdicts(evidence)) {
        if (!connection.Execute("INSERT INTO processor_verdicts (processor_model, verdict, result_count)"
                                " VALUES ($1, $2, 1) ON CONFLICT (processor_model, verdict)"
                                " DO UPDATE SET result_count = processor_verdicts.result_count + 1",
                                {SqlValue::Text(processorModel), SqlValue::Text(verdict)}, nullptr, error)) {
            return false;
        }
    }
    return true;
}

bool LoadEvidence(SqlConnection& connection, std::vector<ResultRecord*>& records, std::string& error) {
    if (records.empty()) return true;
    std::map<int64_t, ResultRecord*> byId;
    for (ResultRecord* record : records) byId[record->dbId] = record;
    std::vector<SqlValue> params;
    std::string ids = IdList(records, params);
    std::vector<SqlRow> rows;
    if (!connection.Execute("SELECT result_id, signature, processor_kinds, clean, processor_mops, memory_read_mbps,"
                            " back_to_back FROM result_evidence WHERE " +
                                ids,
                            params, &rows, error)) {
        return false;
    }
    for (const SqlRow& row : rows) {
        ResultEvidence& evidence = byId.at(row.at(0).AsInteger())->evidence;
        evidence = ResultEvidence();
        evidence.present = true;
        evidence.signature = row.at(1).AsText();
        evidence.processorKinds = row.at(2).AsText();
        evidence.clean = row.at(3).AsInteger() != 0;
        evidence.reference.processorMops = OptionalReal(row.at(4));
        evidence.reference.memoryReadMBps = OptionalReal(row.at(5));
        evidence.reference.backToBack = row.at(6).AsInteger() != 0;  // null before references were kept
    }
    rows.clear();
    if (!connection.Execute(
            "SELECT result_id, test, verdicts, iterations, placement_kinds FROM result_test_evidence WHERE " + ids,
            params, &rows, error)) {
        return false;
    }
    for (const SqlRow& row : rows) {
        int64_t test = row.at(1).AsInteger();
        if (test < 0 || test >= NUM_TESTS) continue;
        TestEvidenceRecord& into = byId.at(row.at(0).AsInteger())->evidence.tests[test];
        into.verdicts = ListOf<std::string>(row.at(2).AsText());
        into.iterations = ListOf<double>(row.at(3).AsText());
        into.placementKinds = ListOf<std::string>(row.at(4).AsText());
    }
    return true;
}

bool ReadModelVerdicts(SqlConnection& connection, const std::string& processorModel, ModelVerdicts& verdicts,
                       std::string& error) {
    verdicts = ModelVerdicts();
    const std::vector<SqlValue> model = {SqlValue::Text(processorModel)};
    return InTransaction(connection, false, error, [&] {
        std::vector<SqlRow> rows;
        if (!connection.Execute("SELECT COALESCE(SUM(result_count), 0), COALESCE(SUM(evidence_count), 0),"
                                " COALESCE(SUM(clean_count), 0), COALESCE(SUM(implausible_count), 0),"
                                " COALESCE(SUM(implausible_clean_count), 0)"
                                " FROM processor_counts WHERE processor_model = $1",
                                model, &rows, error)) {
            return false;
        }
        verdicts.resultCount = rows.at(0).at(0).AsInteger();
        verdicts.withEvidence = rows[0].at(1).AsInteger();
        verdicts.clean = rows[0].at(2).AsInteger();
        verdicts.implausible = rows[0].at(3).AsInteger();
        verdicts.implausibleClean = rows[0].at(4).AsInteger();
        if (verdicts.resultCount == 0) return true;
        rows.clear();
        if (!connection.Execute("SELECT verdict, result_count FROM processor_verdicts WHERE processor_model = $1"
                                " ORDER BY verdict",
                                model, &rows, error)) {
            return false;
        }
        for (const SqlRow& row : rows) verdicts.verdicts.push_back({row.at(0).AsText(), row.at(1).AsInteger()});
        return true;
    });
}

const char* ScopeCondition(ResultScope scope) {
    return scope == ResultScope::All ? " AND implausible = 0" : " AND implausible = 0 AND clean = 1";
}

const char* ScopeCount(ResultScope scope) {
    return scope == ResultScope::All ? "result_count - implausible_count" : "clean_count - implausible_clean_count";
}
