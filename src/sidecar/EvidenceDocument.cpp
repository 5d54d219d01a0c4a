#include "sidecar/EvidenceDocument.h"

#include <cmath>

#include "common/ReplacementFile.h"
#include "evidence/Repeatability.h"
#include "evidence/Verdicts.h"
#include "results/TestCatalog.h"

using json = nlohmann::ordered_json;

namespace {

// A figure that is absent stays absent: null in the document.
json NumberOrNull(double value) { return value != 0 && std::isfinite(value) ? json(value) : json(nullptr); }

template <typename T>
void PutIfPresent(json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}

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

json VerdictList(const Judgement& judgement) {
    json names = json::array();
    for (Verdict verdict : judgement.verdicts) names.push_back(VerdictName(verdict));
    return names;
}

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
        object["lowest_worker_share_percent"] = *run.LowestWorkerShare();
        if (run.fairSharePercent < 100) object["fair_share_percent"] = run.fairSharePercent;
    }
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
    if (!run.unreadable.empty()) object["unreadable"] = run.unreadable;
    object["verdicts"] = VerdictList(JudgeRun(run));
    return object;
}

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
    std::optional<Spread> spread = SpreadOf(values);
    Judgement judgement = JudgeTest(runs, spread);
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
    object["verdicts"] = VerdictList(judgement);
    object["evidence"] = {{"reasons", judgement.reasons}, {"runs", runObjects}};
    return object;
}

}  // namespace

json EvidenceDocument(const Baseline& b, const std::vector<RunEvidence>& runs, const std::string& resultsFile) {
    json tests = json::array();
    for (int test = 0; test < NUM_TESTS; test++) {
        std::vector<RunEvidence> runsOfTest;
        for (const RunEvidence& run : runs) {
            if (run.test == test) runsOfTest.push_back(run);
        }
        if (!runsOfTest.empty()) tests.push_back(TestObject(b, test, runsOfTest));
    }
    std::string version =
        std::to_string(b.mMajorVersion) + "." + std::to_string(b.mMinorVersion) + "." + std::to_string(b.mBuild);
    return {{"schema_version", EVIDENCE_SCHEMA_VERSION},
            {"program", {{"name", "Zorvath Ombrix Linux"}, {"version", version}}},
            {"results_file", resultsFile.empty() ? json(nullptr) : json(resultsFile)},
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
              {"below_top_span_fraction", VERDICT_THRESHOLDS.belowTopSpanFraction}}},
            {"cpu_tresk", NumberOrNull(b.mCpuTresk)},
            {"memory_tresk", NumberOrNull(b.mMemTresk)},
            {"tests", tests}};
}

std::string SidecarPath(const std::string& resultsPath) { return resultsPath + ".json"; }

bool WriteEvidenceFile(const std::string& path, const json& document, std::string& error) {
    ReplacementFile file(path);
    if (!file.Open(error)) return false;
    // Texts from the machine may hold bytes that are not UTF-8: replaced, never fatal.
    return file.Commit(document.dump(2, ' ', false, json::error_handler_t::replace) + "\n", error);
}
