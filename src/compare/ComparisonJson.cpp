#include "compare/ComparisonJson.h"

#include <cmath>

#include "common/JsonNumber.h"
#include "results/TestCatalog.h"

namespace {

using nlohmann::json;

// The document's names of the groups, by TEST_GROUP.
const char* const GROUP_KEYS[NUM_TEST_GROUPS] = {"cpu", "memory"};

json Numbers(const std::vector<double>& values) {
    json list = json::array();
    for (double value : values) list.push_back(JsonNumber(value));
    return list;
}

// The keys of the evidence document's machine object, so a script reads
// both documents alike; plus the processor name as the table heads it.
json Machine(const MachineDescription& machine) {
    return json{{"model", machine.device},
                {"processor", machine.processor},
                {"processor_name", ProcessorModel(machine)},
                {"manufacturer", machine.manufacturer},
                {"architecture", machine.architecture},
                {"sockets", machine.numSockets},
                {"cores", machine.numCores},
                {"logical_processors", machine.numLogicals},
                {"frequency_mhz", machine.cpuFrequency},
                {"memory_mib", machine.memory},
                {"os", machine.os},
                {"kernel", machine.kernel}};
}

// The kinds its evidence ran the processor tests on alone, fastest first.
json Kinds(const EvidenceSidecar& evidence) {
    json kinds = json::array();
    for (const KindResults& kind : evidence.perKind) {
        kinds.push_back({{"kind", kind.kind}, {"name", kind.kindName}, {"cpus", kind.cpus}});
    }
    return kinds;
}

json File(const ComparedFile& file) {
    const StoredResults& results = file.results;
    json entry{{"path", results.path},
               {"checksum", ChecksumStatusText(results.checksum)},
               {"time_stamp", TimeStampText(results.timeStamp)},
               {"test_processes", results.numTestProcesses},
               {"machine", Machine(results.machine)},
               {"evidence", file.evidence.present}};
    entry["machine"]["processor_kinds"] =
        file.evidence.processorKinds.empty() ? json(nullptr) : json(file.evidence.processorKinds);
    entry["kinds"] = Kinds(file.evidence);
    return entry;
}

json Row(const ComparisonRow& row, const Comparison& comparison) {
    json entry{{"name", row.label},
               {"group", GROUP_KEYS[row.group]},
               {"figures", Numbers(row.figures)},
               {"ratios", Numbers(row.ratios)}};
    if (row.test < 0) {
        entry["key"] = TEST_GROUPS[row.group].resultsKey;
        return entry;
    }
    entry["test"] = row.test;
    entry["key"] = TEST_CATALOG[row.test].resultsKey;
    entry["unit"] = row.unit;
    entry["lower_is_better"] = LowerIsBetter(row.test);
    json verdicts = json::array();
    for (const ComparedFile& file : comparison.files) {
        verdicts.push_back(file.evidence.present ? json(file.evidence.tests[row.test].verdicts) : json(nullptr));
    }
    entry["verdicts"] = verdicts;
    entry["placed_on_other_kinds"] = row.placedElsewhere;
    return entry;
}

json KindRow(const ComparisonRow& row, const Comparison& comparison) {
    json verdicts = json::array();
    for (const ComparedFile& file : comparison.files)
        verdicts.push_back(file.evidence.perKind[row.kind - 1].verdicts[row.test]);
    return json{{"kind", row.kind},
                {"name", row.label},
                {"test", row.test},
                {"key", TEST_CATALOG[row.test].resultsKey},
                {"unit", row.unit},
                {"figures", Numbers(row.figures)},
                {"ratios", Numbers(row.ratios)},
                {"verdicts", verdicts}};
}

}  // namespace

json ComparisonJson(const Comparison& comparison) {
    json document{{"files", json::array()}, {"rows", json::array()}, {"geometric_means", json::object()}};
    for (const ComparedFile& file : comparison.files) document["files"].push_back(File(file));
    for (const ComparisonRow& row : comparison.rows) document["rows"].push_back(Row(row, comparison));
    for (int group = 0; group < NUM_TEST_GROUPS; group++) {
        document["geometric_means"][GROUP_KEYS[group]] = Numbers(comparison.geometricMeans[group]);
    }
    document["kind_rows"] = json::array();
    for (const ComparisonRow& row : comparison.kindRows) document["kind_rows"].push_back(KindRow(row, comparison));
    return document;
}
