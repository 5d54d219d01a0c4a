/*
 * Builds the JSON evidence document from a run's baseline record and its list of run evidence, and
 * writes it beside a results file. Small helpers turn one structure each into a JSON object or
 * list; the basic EvidenceDocument assembles them test by test, and the overload with extras then
 * adds to the finished document. Verdicts, spreads and intervals are worked out here from the runs
 * while the document is built, not read from the record. The later steps find their place by the
 * keys of the earlier ones ("settings", "tests", "number", "interval"), so renaming a key means
 * changing both sides. WriteEvidenceFile comes last, since it fills in the results file's checksum
 * and signs the whole.
 */
#include "sidecar/EvidenceDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/ReplacementFile.h"
#include "statistics/Descriptive.h"
#include "evidence/Verdicts.h"
#include "results/Checksum.h"
#include "results/ResultsFile.h"
#include "results/Scores.h"
#include "results/TestCatalog.h"
#include "sidecar/EvidenceSignature.h"

using json = nlohmann::ordered_json;

namespace {

// A figure that is absent stays absent: null in the document.
json NumberOrNull(double value) { return value != 0 && std::isfinite(value) ? json(value) : json(nullptr); }

// Leaves the key out when there is no value, where NumberOrNull writes the key with null. A value
// of 0 that is present is still written as 0.
template <typename T>
void PutIfPresent(json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}

// Copies the record's fields unconditionally, so an empty text or a zero count appears as such and
// not as null.
json MachineObject(const Baseline& b) {
    return {{"model", b.mDeviceModel},
            {"processor", b.mProcessor},
            {"manufacturer", b.mManufacturer},
            {"architecture", b.mArchitecture},
            {"sockets", b.mNumSockets},
            {"cores", b.mNumCores},
            {"logical_processors", b.mNumLogicals},
            {"frequency_mhz", b.mCpuFrequency},
            {"memory_mib", b.mMemory},
            {"os", b.mOS},
            {"kernel", b.mKernel}};
}

// Starts from an explicit empty object, because a default json is null: a clock with no readings
// gives {}. Texts count as absent when empty, numbers when their optional is.
json ClockObject(const ClockEvidence& clock) {
    json object = json::object();
    PutIfPresent(object, "advertised_max_mhz", clock.advertisedMaxMHz);
    if (!clock.frequencySource.empty()) object["frequency_source"] = clock.frequencySource;
    PutIfPresent(object, "minimum_mhz", clock.minimumMHz);
    PutIfPresent(object, "mean_mhz", clock.meanMHz);
    PutIfPresent(object, "seconds_below_top_frequency", clock.secondsBelowTop);
    if (!clock.governor.empty()) object["governor"] = clock.governor;
    PutIfPresent(object, "effective_before_mhz", clock.effectiveBeforeMHz);
    PutIfPresent(object, "effective_after_mhz", clock.effectiveAfterMHz);
    return object;
}

// An explicit array, so that a judgement without verdicts gives [] and readers can loop over it
// without a null check.
json VerdictList(const Judgement& judgement) {
    json names = json::array();
    for (Verdict verdict : judgement.verdicts) names.push_back(VerdictName(verdict));
    return names;
}

// Kinds are counted from 1 in the document, as the plain table names them.
json KindNumber(int kind) { return kind >= 0 ? json(kind + 1) : json(nullptr); }

// For texts whose key must stay in the document even when there is nothing to say; callers that
// may drop the key test for empty themselves.
json TextOrNull(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

// One object per placement, each with its own processor list. A processor's kind number and kind
// name become null independently, while the start and end processors are left out when unknown.
json PlacementList(const std::vector<PlacementEvidence>& placements) {
    json list = json::array();
    for (const PlacementEvidence& placement : placements) {
        json processors = json::array();
        for (const PlacedProcessor& placed : placement.processors) {
            processors.push_back(
                {{"cpu", placed.cpu}, {"kind", KindNumber(placed.kind)}, {"kind_name", TextOrNull(placed.kindName)}});
        }
        json object = {{"who", placement.who},
                       {"span", placement.span},
                       {"processors", processors},
                       {"migrations", placement.migrations},
                       {"readings", placement.readings}};
        PutIfPresent(object, "start_cpu", placement.startCpu);
        PutIfPresent(object, "end_cpu", placement.endCpu);
        list.push_back(object);
    }
    return list;
}

// The key and unit come from the measure's row, so a reading is labelled even when it has no
// value. A reading that failed stays in the list with its problem text, which keeps the processor
// visible to the reader.
json ReadingList(const std::vector<ProbeReading>& readings) {
    json list = json::array();
    for (const ProbeReading& reading : readings) {
        const ProbeMeasureRow& row = MeasureRow(reading.measure);
        json object = {{"cpu", reading.cpu}, {"measure", row.key}, {"unit", row.unit}};
        PutIfPresent(object, "value", reading.value);
        PutIfPresent(object, "start_value", reading.startValue);
        PutIfPresent(object, "slower_percent", reading.SlowerPercent());
        // Written only when true; a missing key means the reading was not shared.
        if (reading.shared) object["shared"] = true;
        if (!reading.problem.empty()) object["problem"] = reading.problem;
        list.push_back(object);
    }
    return list;
}

// The kinds the test's runs were placed on, by name, each once.
std::vector<std::string> PlacementKinds(const std::vector<RunEvidence>& runs) {
    std::vector<std::string> names;
    for (const RunEvidence& run : runs) {
        for (const PlacementEvidence& placement : run.placement) {
            for (const PlacedProcessor& placed : placement.processors) {
                // Processors whose kind has no name add nothing, so the list can come back empty,
                // and TestObject then omits its key.
                if (!placed.kindName.empty()) names.push_back(placed.kindName);
            }
        }
    }
    // Sorting has to come first, since std::unique drops only neighbouring repeats: "b", "a", "b"
    // becomes "a", "b", "b" and then "a", "b". It also makes the order independent of the order of
    // the runs.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Lower-case hexadecimal without leading zeros, as text: 65 gives "0x41". With a 32-bit unsigned
// the longest result is ten characters and the terminator, which fits the buffer.
std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// Joins two sources by processor number: the identity as described, and the machine's kinds and
// measured speeds. Facts that are missing leave their key out, except the kind, which is null when
// KindOf gives a negative index.
json ProcessorObject(const ProcessorIdentity& identity, const MachineProcessors& machine) {
    json object = {{"cpu", identity.cpu}, {"online", identity.online}, {"allowed", identity.allowed}};
    if (!identity.name.empty()) object["name"] = identity.name;
    // Pointers to members, paired by position with numberKeys below. Both arrays must keep the
    // same order and length, or a number is written under another one's key.
    const std::optional<unsigned> ProcessorIdentity::*numbers[] = {
        &ProcessorIdentity::implementer, &ProcessorIdentity::part, &ProcessorIdentity::variant,
        &ProcessorIdentity::revision};
    const char* const numberKeys[] = {"implementer", "part", "variant", "revision"};
    for (size_t i = 0; i < std::size(numbers); i++) {
        if (identity.*numbers[i]) object[numberKeys[i]] = Hex(*(identity.*numbers[i]));
    }
    if (!identity.hybridKind.empty()) object["hybrid_kind"] = identity.hybridKind;
    PutIfPresent(object, "capacity", identity.capacity);
    PutIfPresent(object, "max_mhz", identity.maxMHz);
    object["kind"] = KindNumber(KindOf(machine.kinds, identity.cpu));
    // The speeds are searched by processor number because their order need not match the
    // identities'. There is no break, so if a processor had two entries, the values present in the
    // later one would replace the earlier ones. Without an entry no speed key is written.
    for (const ProcessorSpeed& speed : machine.speeds) {
        if (speed.cpu != identity.cpu) continue;
        PutIfPresent(object, "speed_mops", speed.medianMops);
        PutIfPresent(object, "speed_run_share_percent", speed.runSharePercent);
        if (!speed.problem.empty()) object["speed_problem"] = speed.problem;
    }
    return object;
}

// The index is the kind's position in the machine's list, written from 1 to agree with KindNumber:
// the kind at index 0 is kind 1 here and in each processor's "kind".
json KindObject(const ProcessorKind& kind, size_t index) {
    json object = {{"kind", index + 1},         {"name", KindName(kind)},         {"cpus", FormatCpuList(kind.cpus)},
                   {"count", kind.cpus.size()}, {"speed_class", kind.speedClass}, {"speed_classes", kind.speedClasses}};
    PutIfPresent(object, "speed_mops", kind.speed);
    return object;
}

// The machine's processors, their kinds and the line naming them, and what
// could not be read.
void AddProcessors(json& machine, const MachineProcessors& processors) {
    machine["processor_kinds"] = processors.Line();
    json kinds = json::array();
    for (size_t i = 0; i < processors.kinds.size(); i++) kinds.push_back(KindObject(processors.kinds[i], i));
    machine["kinds"] = kinds;
    json list = json::array();
    for (const ProcessorIdentity& identity : processors.description.processors) {
        list.push_back(ProcessorObject(identity, processors));
    }
    machine["processors"] = list;
    machine["processor_problems"] = processors.description.problems;
    // Nanoseconds to seconds; the cast comes before the division, so 2500000000 gives 2.5.
    machine["processor_probe_seconds"] = static_cast<double>(processors.probeNs) / 1e9;
}

// The divisor is the test's display divisor, passed in so that the run's value has the same unit
// as the test's own: 3000 with a divisor of 1000 is written as 3. A value of 0 becomes null.
// Optional sections are omitted when empty, but "clock", "departures" and "verdicts" are written
// every time.
json RunObject(const RunEvidence& run, double divisor) {
    json object = {{"iteration", run.iteration},
                   {"value", NumberOrNull(run.value / divisor)},
                   {"span_seconds", run.spanSeconds},
                   {"span", run.workerSpan ? "workers" : "whole run"},
                   {"samples", run.samples}};
    PutIfPresent(object, "other_load_percent", run.otherLoadPercent);
    PutIfPresent(object, "steal_percent", run.stealPercent);
    if (!run.workerShares.empty()) {
        json shares = json::array();
        for (const WorkerShare& share : run.workerShares)
            shares.push_back({{"worker", share.worker}, {"percent", share.percent}});
        object["worker_shares"] = shares;
        // Dereferenced without a check of its own, so it must stay inside the test for recorded
        // worker shares.
        object["lowest_worker_share_percent"] = *run.LowestWorkerShare();
        // Written only when workers could not each expect a full processor: 50 is written, 100 is
        // not, and a missing key has to be read that way.
        if (run.fairSharePercent < 100) object["fair_share_percent"] = run.fairSharePercent;
    }
    if (run.usableProcessors > 0) object["usable_processors"] = run.usableProcessors;
    object["clock"] = ClockObject(run.clock);
    if (!run.thermal.empty()) {
        json zones = json::array();
        for (const ThermalEvidence& zone : run.thermal) {
            json z = {{"zone", zone.zone},
                      {"type", zone.type},
                      {"start_celsius", zone.startCelsius},
                      {"maximum_celsius", zone.maximumCelsius},
                      {"end_celsius", zone.endCelsius}};
            PutIfPresent(z, "trip_celsius", zone.tripCelsius);
            zones.push_back(z);
        }
        object["thermal"] = zones;
    }
    json departures = json::array();
    for (const DepartureNote& note : run.departures)
        departures.push_back({{"kind", DepartureName(note.kind)}, {"detail", note.detail}});
    object["departures"] = departures;
    if (!run.placement.empty()) object["placement"] = PlacementList(run.placement);
    // Either side having readings is enough to write both, so one of the two lists may be [].
    if (!run.speedCheck.before.empty() || !run.speedCheck.after.empty()) {
        object["speed_check"] = {{"before", ReadingList(run.speedCheck.before)},
                                 {"after", ReadingList(run.speedCheck.after)}};
    }
    if (!run.unreadable.empty()) object["unreadable"] = run.unreadable;
    // Judged from this run alone; verdicts that need the spread between runs can come only from
    // JudgeTest in TestObject.
    object["verdicts"] = VerdictList(JudgeRun(run));
    return object;
}

// The values are picked by the descriptor's slot and not by the loop's position, so the catalog
// may list sub-results in another order than the record stores them. They share the test's
// divisor, and a 0 stays 0 here, unlike the main value.
json SubResultList(const Baseline& b, int test) {
    json list = json::array();
    const TestDescriptor& descriptor = TEST_CATALOG[test];
    const double* values = SubResultsOf(b, test);
    for (int k = 0; k < descriptor.subResultCount; k++) {
        const SubResultDescriptor& sub = descriptor.subResults[k];
        list.push_back(
            {{"label", sub.label}, {"key", sub.resultsKey}, {"value", values[sub.slot] / descriptor.displayDivisor}});
    }
    return list;
}

// Expects runs of this one test. Each value is scaled once for the figures and list here, and
// RunObject scales its own copy with the same divisor, so the numbers agree throughout the object.
json TestObject(const Baseline& b, int test, const std::vector<RunEvidence>& runs) {
    const TestDescriptor& descriptor = TEST_CATALOG[test];
    double divisor = descriptor.displayDivisor;
    std::vector<double> values;
    json iterations = json::array();
    json runObjects = json::array();
    for (const RunEvidence& run : runs) {
        values.push_back(run.value / divisor);
        iterations.push_back(run.value / divisor);
        runObjects.push_back(RunObject(run, divisor));
    }
    // Taken over all runs, zeros included, and before the judgement, which needs it. It may be
    // empty, and then the "spread" key is left out.
    std::optional<Spread> spread = SpreadOf(values);
    Judgement judgement = JudgeTest(runs, spread);
    // Runs that gave 0 have no figure and would pull the mean down, so the interval is taken
    // without them. "iterations" still lists them, which means its length can exceed the number of
    // values behind the interval.
    std::vector<double> delivered;
    for (double value : values) {
        if (value != 0) delivered.push_back(value);
    }
    json object = {{"number", test},
                   {"name", descriptor.name},
                   {"key", descriptor.resultsKey},
                   {"value", NumberOrNull(b.mTestResults[test] / divisor)},
                   {"unit", descriptor.unitText},
                   {"sub_results", SubResultList(b, test)},
                   {"iterations", iterations}};
    if (spread) {
        object["spread"] = {{"median", spread->median},
                            {"minimum", spread->minimum},
                            {"maximum", spread->maximum},
                            {"cv_percent", spread->cvPercent}};
    }
    std::optional<ConfidenceInterval> interval = MeanInterval(delivered);
    // Counts delivered values, not runs: 10, 0, 12, 11 leaves three and may have an interval,
    // while 10, 0, 12 leaves two and has none.
    if (delivered.size() >= 3 && interval) {
        // The midpoint of the bounds, 100 for 95 to 105; it stands for the mean as long as the
        // interval is symmetric about it.
        double mean = (interval->low + interval->high) / 2;
        object["interval"] = {{"confidence", interval->confidence},
                              {"low", NumberOrNull(interval->low)},
                              {"high", NumberOrNull(interval->high)},
                              {"reach_percent", NumberOrNull(ReachPercent(*interval, mean))}};
    }
    object["verdicts"] = VerdictList(judgement);
    std::vector<std::string> placementKinds = PlacementKinds(runs);
    if (!placementKinds.empty()) object["placement_kinds"] = placementKinds;
    object["evidence"] = {{"reasons", judgement.reasons}, {"runs", runObjects}};
    return object;
}

// A kind's test has one run, so it is judged by JudgeRun and has no spread, interval or
// iterations. The value is the KindRun's own, while the nested "run" object shows the value in its
// evidence.
json KindTestObject(const KindRun& run) {
    const TestDescriptor& descriptor = TEST_CATALOG[run.test];
    Judgement judgement = JudgeRun(run.evidence);
    return {{"number", run.test},           {"name", descriptor.name},
            {"key", descriptor.resultsKey}, {"value", NumberOrNull(run.value / descriptor.displayDivisor)},
            {"unit", descriptor.unitText},  {"verdicts", VerdictList(judgement)},
            {"reasons", judgement.reasons}, {"run", RunObject(run.evidence, descriptor.displayDivisor)}};
}

// One section per kind, in the order the kinds were run.
json KindRunsList(const std::vector<KindRun>& runs) {
    json sections = json::array();
    // Collects the distinct kinds in order of first appearance, then gathers each kind's runs in a
    // second pass, so runs of a kind need not be adjacent. Kinds 1, 0, 1 give a section for kind 2
    // with two tests, then one for kind 1.
    std::vector<int> kinds;
    for (const KindRun& run : runs) {
        if (std::find(kinds.begin(), kinds.end(), run.kind) == kinds.end()) kinds.push_back(run.kind);
    }
    for (int kind : kinds) {
        json tests = json::array();
        // Not null after the loop, because every kind in the list was taken from some run. The
        // section's name and processors are that first run's, so runs of one kind are expected to
        // agree on them.
        const KindRun* first = nullptr;
        for (const KindRun& run : runs) {
            if (run.kind != kind) continue;
            if (first == nullptr) first = &run;
            tests.push_back(KindTestObject(run));
        }
        sections.push_back({{"kind", kind + 1},
                            {"kind_name", first->kindName},
                            {"cpus", FormatCpuList(first->cpus)},
                            {"processors", first->cpus.size()},
                            {"tests", tests}});
    }
    return sections;
}

// The rounds' settings, and where the stopping rule left each test.
void AddRounds(json& document, const EvidenceExtras& extras) {
    // This reference holds only while no new key is added to the document itself: ordered_json
    // keeps members in a vector, and growing it can move them. Adding keys inside the settings is
    // fine.
    json& settings = document["settings"];
    settings["rounds"] = extras.rounds;
    settings["rounds_run"] = extras.roundsRun;
    // As text: a 64-bit seed is more than many JSON readers' numbers hold.
    settings["seed"] = extras.seed ? json(std::to_string(*extras.seed)) : json(nullptr);
    settings["until_stable_percent"] = extras.stablePercent ? json(*extras.stablePercent) : json(nullptr);
    // The budget belongs to the stopping rule, so without a target it is null even if a number of
    // seconds is set.
    settings["budget_seconds"] = extras.stablePercent ? json(extras.budgetSeconds) : json(nullptr);
    for (const EvidenceExtras::TestStability& stability : extras.stability) {
        for (json& test : document["tests"]) {
            // Matched by test number, since "tests" holds only the tests that ran and positions
            // differ from numbers. A standing for a test without an object there is dropped.
            if (test["number"] != stability.test) continue;
            test["stability"] = {{"reached", stability.reached},
                                 {"median_reach_percent", stability.reachPercent ? json(*stability.reachPercent)
                                                                                 : json(nullptr)},
                                 {"runs", stability.runs}};
        }
    }
}

// How far the group scores' intervals reach, from their tests'.
void AddGroupIntervals(json& document, const Baseline& b) {
    // Indexed by test number with room for the whole catalog; tests that did not run, or have no
    // interval, stay empty for GroupScoreReachPercent.
    std::optional<double> reaches[NUM_TESTS];
    for (const json& test : document["tests"]) {
        if (test.contains("interval")) reaches[test["number"].get<int>()] = test["interval"]["reach_percent"].get<double>();
    }
    const char* keys[] = {"cpu_tresk_reach_percent", "memory_tresk_reach_percent"};
    static_assert(CPU_TEST_GROUP == 0 && MEMORY_TEST_GROUP == 1, "the keys follow TEST_GROUPS");
    for (const TestGroupDescriptor& group : TEST_GROUPS) {
        // Both keys are written whatever the outcome, with null when the group has no reach to
        // give. The group's number selects the key, hence the assertion above.
        std::optional<double> reach = GroupScoreReachPercent(group, b, reaches);
        document[keys[group.number]] = reach ? json(*reach) : json(nullptr);
    }
}

}  // namespace

// Goes through the catalog's numbers and picks out each test's runs, so tests appear in ascending
// number however the runs are interleaved, and a test without runs gets no entry. Within a test
// the order of the runs is kept.
json EvidenceDocument(const Baseline& b, const std::vector<RunEvidence>& runs, const std::string& resultsFile) {
    json tests = json::array();
    for (int test = 0; test < NUM_TESTS; test++) {
        std::vector<RunEvidence> runsOfTest;
        for (const RunEvidence& run : runs) {
            if (run.test == test) runsOfTest.push_back(run);
        }
        if (!runsOfTest.empty()) tests.push_back(TestObject(b, test, runsOfTest));
    }
    // Joined by dots: 2, 1 and 7 give "2.1.7".
    std::string version =
        std::to_string(b.mMajorVersion) + "." + std::to_string(b.mMinorVersion) + "." + std::to_string(b.mBuild);
    json document = {{"schema_version", EVIDENCE_SCHEMA_VERSION},
            {"program", {{"name", "Zorvath Ombrix Linux"}, {"version", version}}},
            {"results_file", resultsFile.empty() ? json(nullptr) : json(resultsFile)},
            // Filled in when the document is written beside its results file.
            {"results_checksum", nullptr},
            {"machine", MachineObject(b)},
            {"settings",
             {{"duration_seconds", b.mTestDuration},
              {"iterations", b.mTestIterations},
              {"processes", b.mNumTestProcesses}}},
            {"thresholds",
             {{"other_load_percent", VERDICT_THRESHOLDS.otherLoadPercent},
              {"steal_percent", VERDICT_THRESHOLDS.stealPercent},
              {"worker_share_percent", VERDICT_THRESHOLDS.workerSharePercent},
              {"cv_percent", VERDICT_THRESHOLDS.cvPercent},
              {"cv_minimum_iterations", VERDICT_THRESHOLDS.cvMinimumIterations},
              {"clock_fraction", VERDICT_THRESHOLDS.clockFraction},
              {"below_top_span_fraction", VERDICT_THRESHOLDS.belowTopSpanFraction},
              {"speed_class_percent", VERDICT_THRESHOLDS.speedClassPercent},
              {"speed_check_percent", VERDICT_THRESHOLDS.speedCheckPercent},
              {"memory_check_percent", VERDICT_THRESHOLDS.memoryCheckPercent}}},
            {"cpu_tresk", NumberOrNull(b.mCpuTresk)},
            {"memory_tresk", NumberOrNull(b.mMemTresk)},
            {"tests", tests}};
    // Must follow the assembly above, because it reads the intervals back out of the finished
    // "tests" list.
    AddGroupIntervals(document, b);
    return document;
}

// Builds the basic document first and extends it, as the additions go into its "machine",
// "settings" and "tests". Note the two keys of one name: "per_kind" in the settings says whether
// it was asked for, while the top-level list exists only when such runs were made.
json EvidenceDocument(const Baseline& b, const std::vector<RunEvidence>& runs, const std::string& resultsFile,
                      const EvidenceExtras& extras) {
    json document = EvidenceDocument(b, runs, resultsFile);
    if (extras.processors != nullptr) AddProcessors(document["machine"], *extras.processors);
    document["settings"]["cpus"] = TextOrNull(extras.cpus);
    document["settings"]["per_kind"] = extras.perKind;
    document["speed_check_cost"] = {{"probes", extras.checkProbes}, {"seconds", extras.checkSeconds}};
    if (!extras.kindRuns.empty()) document["per_kind"] = KindRunsList(extras.kindRuns);
    AddRounds(document, extras);
    return document;
}

std::string SidecarPath(const std::string& resultsPath) { return resultsPath + ".json"; }

// Takes the document by value, so the checksum is set in this copy and the caller's keeps its
// null.
bool WriteEvidenceFile(const std::string& resultsPath, json document, std::string& error) {
    SignedResultsText results;
    // Anything but a successful read ends here, before the replacement is opened, so no sidecar is
    // written for a results file whose checksum could not be obtained.
    if (ReadSignedResultsText(resultsPath, results, error) != SignedTextOutcome::Read) return false;
    // Has to be set before the text is signed below, so that the signed document already names its
    // results file's checksum.
    document["results_checksum"] = results.storedChecksum;
    ReplacementFile file(SidecarPath(resultsPath));
    if (!file.Open(error)) return false;
    std::string salt = vgc23eu48cfjtzcb();
    std::string text = SignedEvidenceText(document, salt);
    // The salt is needed until the signed text exists, so overwriting it cannot move above that
    // call.
    std::fill(salt.begin(), salt.end(), '\0');
    // The text reaches the sidecar's path only through this commit; its result is the function's,
    // and a failure leaves the reason in error.
    return file.Commit(text, error);
}
