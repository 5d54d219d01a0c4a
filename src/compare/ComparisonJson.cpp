/*
 * Turns a finished Comparison into one JSON document without changing it. ComparisonJson writes
 * the files, notes, rows and geometric means, then the spread settings and group estimates if
 * evidence was sought, and last the rows by kind. Per-file arrays keep the order of the files, so
 * a position means the same file throughout. Null stands for a value that does not exist or is not
 * known, which keeps it apart from zero, false or an empty list. The helpers index by file and
 * test directly and so rely on the vectors CompareFiles fills.
 */
#include "compare/ComparisonJson.h"

#include <cmath>

#include "common/JsonNumber.h"
#include "results/TestCatalog.h"

namespace {

using nlohmann::json;

// The document's names of the groups, by TEST_GROUP.
const char* const GROUP_KEYS[NUM_TEST_GROUPS] = {"cpu", "memory"};

// Keeps one entry per value, also for a NaN, so that later files do not move to another position.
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

// Both branches are made json explicitly, because a conditional expression needs one common type
// for null and text.
json TextOrNull(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

json File(const ComparedFile& file, int sameFileAs) {
    const StoredResults& results = file.results;
    json entry{{"path", results.path},
               {"checksum", ChecksumStatusText(results.checksum)},
               {"version", TextOrNull(results.programVersion)},
               {"same_file_as", sameFileAs >= 0 ? json(sameFileAs + 1) : json(nullptr)},
               {"time_stamp", TimeStampText(results.timeStamp)},
               {"test_processes", results.numTestProcesses},
               {"machine", Machine(results.machine)},
               {"evidence", file.evidence.present},
               {"evidence_signature",
                file.evidence.present ? json(EvidenceSignatureName(file.evidence.signature)) : json(nullptr)},
               {"evidence_left_out", TextOrNull(file.evidenceLeftOut)}};
    // Added after the machine object is built, because the kinds come from the evidence and not
    // from the results file's machine description.
    entry["machine"]["processor_kinds"] =
        file.evidence.processorKinds.empty() ? json(nullptr) : json(file.evidence.processorKinds);
    entry["kinds"] = Kinds(file.evidence);
    return entry;
}

// A side of an interval: null where it is unbounded (a lower side of 0, an
// upper side of infinity), the same convention for both sides.
json Bound(double bound) { return std::isfinite(bound) && bound > 0 ? json(bound) : json(nullptr); }

// Where the spread is shown: whether the difference is told from the
// noise, with the figures it was told by; "spread_unknown" with nulls when
// it cannot be.
json Estimate(RatioNoise spread, const RatioEstimate& estimate) {
    // An unknown spread nulls all the other fields, so default values of the estimate do not pass
    // for measured ones.
    bool known = spread != RatioNoise::Unknown;
    return json{{"spread_unknown", !known},
                {"significant", known ? json(spread == RatioNoise::Significant) : json(nullptr)},
                {"ratio", known ? JsonNumber(estimate.ratio) : json(nullptr)},
                {"low", known ? Bound(estimate.low) : json(nullptr)},
                {"high", known ? Bound(estimate.high) : json(nullptr)}};
}

json OptionalPercent(const std::optional<double>& ratio) {
    // A ratio of 0.86 becomes -14 and 1.25 becomes 25. A missing ratio is null, not 0, which would
    // claim equal speed.
    return ratio ? JsonNumber((*ratio - 1) * 100) : json(nullptr);
}

// How the machine drifted against the first file's: the probes' ratios as
// percent (above 0 faster), and whether the file's runs were back to back.
json DriftJson(const Comparison& comparison, size_t file) {
    const MachineDrift& drift = comparison.drift[file];
    // The first file's ratio to itself would read as 0 percent drift, so it is written as null;
    // back_to_back is a fact of the file alone and is given for the first one too.
    return {{"processor_percent", file == 0 ? json(nullptr) : OptionalPercent(drift.processorRatio)},
            {"memory_percent", file == 0 ? json(nullptr) : OptionalPercent(drift.memoryRatio)},
            {"back_to_back", comparison.files[file].evidence.reference.backToBack}};
}

json RunsComparisonJson(const RunsComparison& noise) {
    json entry = Estimate(noise.spread, noise.samples.shift);
    // A known spread has the reason No, whose text is empty, and so gives null here.
    entry["spread_unknown_reason"] = TextOrNull(SpreadUnknownText(noise.unknown));
    // When this is true, "significant" is false although the ratio and its interval are given: the
    // runs differ, but not beyond the machine's drift.
    entry["within_drift"] = noise.withinDrift;
    bool known = noise.spread != RatioNoise::Unknown;
    entry["p"] = known ? JsonNumber(noise.samples.test.p) : json(nullptr);
    entry["u"] = known ? JsonNumber(noise.samples.test.u) : json(nullptr);
    entry["exact"] = known ? json(noise.samples.test.exact) : json(nullptr);
    return entry;
}

void AddNoise(json& entry, const ComparisonRow& row) {
    json runs = json::array();
    json estimates = json::array();
    for (size_t file = 0; file < row.noise.size(); file++) {
        runs.push_back(row.noise[file].runs);
        // Null means that there was nothing to compare: the first file, or no ratio. A ratio whose
        // spread is unknown gives an object with "spread_unknown" true instead. The run count is
        // written in either case.
        bool compared = file > 0 && std::isfinite(row.ratios[file]);
        estimates.push_back(compared ? RunsComparisonJson(row.noise[file]) : json(nullptr));
    }
    entry["runs"] = runs;
    entry["estimates"] = estimates;
}

json Row(const ComparisonRow& row, const Comparison& comparison) {
    json entry{{"name", row.label},
               {"group", GROUP_KEYS[row.group]},
               {"figures", Numbers(row.figures)},
               {"ratios", Numbers(row.ratios)}};
    // A score row ends here, before the lookups below use its test number of -1 as an index.
    if (row.test < 0) {
        entry["key"] = TEST_GROUPS[row.group].resultsKey;
        return entry;
    }
    entry["test"] = row.test;
    json intervals = json::array();
    for (const ComparedFile& file : comparison.files) {
        // Describes the spread of each file's own runs, so the first file has a value too, and it
        // does not depend on the spread being shown.
        std::optional<double> reach = FigureIntervalPercent(file, row.test);
        intervals.push_back(reach ? JsonNumber(*reach) : json(nullptr));
    }
    entry["interval_percent"] = intervals;
    entry["key"] = TEST_CATALOG[row.test].resultsKey;
    entry["unit"] = row.unit;
    entry["lower_is_better"] = LowerIsBetter(row.test);
    json verdicts = json::array();
    json marks = json::array();
    for (size_t file = 0; file < comparison.files.size(); file++) {
        const EvidenceSidecar& evidence = comparison.files[file].evidence;
        // Null says that the file has no evidence; an empty list says that the evidence holds no
        // verdict on this test.
        verdicts.push_back(evidence.present ? json(evidence.tests[row.test].verdicts) : json(nullptr));
        marks.push_back(FigureMarks(comparison, row, file));
    }
    entry["verdicts"] = verdicts;
    entry["marks"] = marks;
    entry["placed_on_other_kinds"] = row.placedElsewhere;
    // Without evidence sought for any file, the keys "runs" and "estimates" are absent, not null.
    if (comparison.spreadShown) AddNoise(entry, row);
    return entry;
}

json KindRow(const ComparisonRow& row, const Comparison& comparison) {
    json verdicts = json::array();
    json marks = json::array();
    for (size_t file = 0; file < comparison.files.size(); file++) {
        // Indexing without a check works because KindRows makes rows only for kinds that every
        // file has. This also means that each file has evidence here, so no null is needed.
        verdicts.push_back(comparison.files[file].evidence.perKind[row.kind - 1].verdicts[row.test]);
        marks.push_back(FigureMarks(comparison, row, file));
    }
    return json{{"kind", row.kind},
                {"name", row.label},
                {"test", row.test},
                {"key", TEST_CATALOG[row.test].resultsKey},
                {"unit", row.unit},
                {"figures", Numbers(row.figures)},
                {"ratios", Numbers(row.ratios)},
                {"verdicts", verdicts},
                {"marks", marks}};
}

}  // namespace

json ComparisonJson(const Comparison& comparison) {
    json document{{"files", json::array()},
                  {"notes", ComparisonNotes(comparison)},
                  {"rows", json::array()},
                  {"geometric_means", json::object()}};
    for (size_t file = 0; file < comparison.files.size(); file++) {
        // A Comparison whose sameFileAs is shorter than its files is taken to have no duplicates
        // for the rest.
        int same = file < comparison.sameFileAs.size() ? comparison.sameFileAs[file] : -1;
        document["files"].push_back(File(comparison.files[file], same));
        // back() is the entry pushed just above, so the drift must be added before the next file.
        document["files"].back()["drift"] = DriftJson(comparison, file);
    }
    for (const ComparisonRow& row : comparison.rows) document["rows"].push_back(Row(row, comparison));
    for (int group = 0; group < NUM_TEST_GROUPS; group++) {
        document["geometric_means"][GROUP_KEYS[group]] = Numbers(comparison.geometricMeans[group]);
    }
    if (comparison.spreadShown) {
        // Gives a reader the thresholds behind "significant" and "spread_unknown", so that a
        // script need not hold its own copy.
        document["spread"] = {{"confidence", DEFAULT_CONFIDENCE},
                              {"significance_level", SIGNIFICANCE_LEVEL},
                              {"fewest_runs", FEWEST_RUNS_FOR_SPREAD}};
        document["group_estimates"] = json::object();
        for (int group = 0; group < NUM_TEST_GROUPS; group++) {
            json estimates = json::array();
            const std::vector<GroupEstimate>& groups = comparison.groupEstimates[group];
            for (size_t file = 0; file < groups.size(); file++) {
                // A group without a geometric mean for this file gets null; one with a mean but an
                // unknown spread gets an object that says so. Both vectors get one entry per file
                // in CompareFiles, so the index fits both.
                bool compared = file > 0 && std::isfinite(comparison.geometricMeans[group][file]);
                estimates.push_back(compared ? Estimate(groups[file].spread, groups[file].mean) : json(nullptr));
            }
            document["group_estimates"][GROUP_KEYS[group]] = estimates;
        }
    }
    // Present even when there are no rows by kind, as an empty list, so a script can loop over it
    // without a test.
    document["kind_rows"] = json::array();
    for (const ComparisonRow& row : comparison.kindRows) document["kind_rows"].push_back(KindRow(row, comparison));
    return document;
}
