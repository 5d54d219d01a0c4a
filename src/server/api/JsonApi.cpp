/*
 * Builds the JSON replies for results and processor models out of records, medians and histories
 * that the caller has already loaded. Small builders in the unnamed namespace each turn one nested
 * part into a json value, and the four functions after them put those parts together into whole
 * replies. The keys of tests and figures come from TEST_CATALOG and ModelFigures(), which also
 * give the indexes into the stored arrays, so arrays and tables have to keep the same numbering.
 * No state is kept between calls.
 */
#include "server/api/JsonApi.h"

#include <ctime>
#include <optional>

#include "common/TextCheck.h"
#include "html/ScriptJson.h"
#include "results/TestCatalog.h"
#include "server/pages/PageAddresses.h"
#include "server/storage/ModelFigures.h"

namespace {

using nlohmann::json;

// A stored text as JSON can carry it: a record stored before its texts were
// checked may hold bytes that are not UTF-8, which would stop the encoding
// of the whole reply.
json Text(const std::string& text) { return json(CleanedText(text)); }

// "2026-12-15T20:17:51Z"
std::string IsoTime(int64_t secondsSinceEpoch) {
    std::time_t seconds = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm utc{};
    // gmtime_r fails when the year does not fit its int field; the reply then carries an empty
    // string for the time, not null.
    if (gmtime_r(&seconds, &utc) == nullptr) return "";
    // The usual form takes 20 characters and the terminator; 32 leaves room for the longest year
    // tm can hold, which matters because strftime leaves the buffer's contents unspecified when
    // the text does not fit.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

json MachineJson(const MachineDescription& machine) {
    return {{"processor", Text(machine.processor)},
            {"manufacturer", Text(machine.manufacturer)},
            {"device", Text(machine.device)},
            {"os", Text(machine.os)},
            {"kernel", Text(machine.kernel)},
            {"architecture", Text(machine.architecture)},
            {"sockets", machine.numSockets},
            {"cores", machine.numCores},
            {"logicalProcessors", machine.numLogicals},
            {"mhz", machine.cpuFrequency},
            {"memoryMiB", machine.memory}};
}

json TextList(const std::vector<std::string>& texts) {
    // Started as an array because a default json is null: an empty input then gives [], which a
    // script can still loop over.
    json list = json::array();
    for (const std::string& text : texts) list.push_back(Text(text));
    return list;
}

json FigureList(const std::vector<double>& figures) {
    json list = json::array();
    for (double figure : figures) list.push_back(JsonNumber(figure));
    return list;
}

// The test is for presence, not for the value, so a stored 0 goes to JsonNumber and only a missing
// reading becomes null here.
json OptionalNumber(const std::optional<double>& value) { return value ? JsonNumber(*value) : json(nullptr); }

// The machine's reference speeds while the runs ran: null where the
// evidence had no readings (or was kept before references were).
json ReferenceJson(const MachineReference& reference) {
    return {{"processorMops", OptionalNumber(reference.processorMops)},
            {"memoryReadMBps", OptionalNumber(reference.memoryReadMBps)},
            {"backToBack", reference.backToBack}};
}

// null for a result registered without evidence.
json EvidenceJson(const ResultEvidence& evidence) {
    if (!evidence.present) return nullptr;
    json tests = json::object();
    for (const TestDescriptor& test : TEST_CATALOG) {
        // Indexed by the test's own number, not by its place in the catalog, so evidence.tests
        // needs an entry for each number the catalog uses.
        const TestEvidenceRecord& record = evidence.tests[test.number];
        // A test with none of the three lists is left out of the object altogether. One filled
        // list is enough to include it, and the other two then appear as [].
        if (record.verdicts.empty() && record.iterations.empty() && record.placementKinds.empty()) continue;
        tests[test.resultsKey] = {{"verdicts", TextList(record.verdicts)},
                                  {"iterations", FigureList(record.iterations)},
                                  {"placementKinds", TextList(record.placementKinds)}};
    }
    return {{"signature", Text(evidence.signature)},
            {"processorKinds", Text(evidence.processorKinds)},
            {"clean", evidence.clean},
            {"reference", ReferenceJson(evidence.reference)},
            {"tests", tests}};
}

const char* ScopeName(ResultScope scope) { return scope == ResultScope::Clean ? "clean" : "all"; }

json MediansJson(const ProcessorMedians& medians) {
    // The json type keeps an object's keys sorted by name, so the catalog's order does not reach
    // the reply; readers have to look tests up by key.
    json results = json::object();
    for (const TestDescriptor& test : TEST_CATALOG)
        results[test.resultsKey] = JsonNumber(medians.testResults[test.number]);
    return {
        {"cpuTresk", JsonNumber(medians.cpuTresk)}, {"memTresk", JsonNumber(medians.memTresk)}, {"results", results}};
}

json VersionJson(const HistoryVersion& version) {
    json figures = json::object();
    const std::vector<ModelFigure>& list = ModelFigures();
    for (size_t f = 0; f < list.size(); f++) {
        // version.figures runs parallel to ModelFigures(): entry f of one is named by entry f of
        // the other. A change to the order or length of that list has to be matched where the
        // history's figures are filled.
        const MedianEstimate& m = version.figures[f];
        // The median is given even when the estimate has no bounds; only low and high turn null
        // then.
        figures[list[f].key] = {{"median", JsonNumber(m.median)},
                                {"low", m.bounded ? JsonNumber(m.low) : json(nullptr)},
                                {"high", m.bounded ? JsonNumber(m.high) : json(nullptr)}};
    }
    return {{"version", Text(version.version)},
            {"count", version.count},
            {"firstRegistered", IsoTime(version.firstSeen)},
            {"figures", figures}};
}

// Needs the dimension that owns the step, because a step holds its two versions as indexes into
// that dimension's list: from 0 and to 1 give the names of its first two versions. The step's own
// beyondNoise is passed on as stored, not worked out from the figures' flags.
json StepJson(const HistoryDimension& dimension, const HistoryStep& step) {
    json figures = json::object();
    const std::vector<ModelFigure>& list = ModelFigures();
    for (size_t f = 0; f < list.size(); f++) {
        const StepFigure& s = step.figures[f];
        figures[list[f].key] = {{"ratio", JsonNumber(s.ratio)},
                                {"p", JsonNumber(s.p)},
                                {"adjustedP", JsonNumber(s.adjustedP)},
                                {"beyondNoise", s.beyondNoise}};
    }
    return {{"from", Text(dimension.versions[step.from].version)},
            {"to", Text(dimension.versions[step.to].version)},
            {"beyondNoise", step.beyondNoise},
            {"figures", figures}};
}

json HistoryJson(const ModelHistory& history) {
    json dimensions = json::object();
    for (const HistoryDimension& dimension : history.dimensions) {
        json versions = json::array();
        for (const HistoryVersion& version : dimension.versions) versions.push_back(VersionJson(version));
        json steps = json::array();
        for (const HistoryStep& step : dimension.steps) steps.push_back(StepJson(dimension, step));
        dimensions[dimension.name] = {{"versions", versions}, {"steps", steps}};
    }
    return dimensions;
}

}  // namespace

json ResultJson(const ResultRecord& record) {
    const StoredResults& stored = record.results;
    json results = json::object();
    json subResults = json::object();
    for (const TestDescriptor& test : TEST_CATALOG) {
        results[test.resultsKey] = JsonNumber(stored.testResults[test.number]);
        const double* figures = SubResultsOf(stored, test.number);
        for (int k = 0; k < test.subResultCount; k++) {
            // The slot, not k, picks the figure: a test's first sub-result with slot 3 reads
            // figures[3]. The sub-results of all tests share this one flat object, so their keys
            // must be unique across the whole catalog.
            subResults[test.subResults[k].resultsKey] = JsonNumber(figures[test.subResults[k].slot]);
        }
    }
    // The reason is given only when the record is marked implausible; a reason stored beside an
    // unset mark stays out of the reply.
    return {{"id", DisplayId(record.dbId, record.filenameSalt)},
            {"address", DisplayAddress(record)},
            {"processorModel", Text(record.processorModel)},
            {"machine", MachineJson(stored.machine)},
            {"testProcesses", stored.numTestProcesses},
            {"registeredAt", IsoTime(record.registeredAt)},
            {"timeStamp", stored.timeStamp},
            {"timeStampText", TimeStampText(stored.timeStamp)},
            {"cpuTresk", JsonNumber(stored.cpuTresk)},
            {"memTresk", JsonNumber(stored.memTresk)},
            {"results", results},
            {"subResults", subResults},
            {"plausible", !record.implausible},
            {"implausibleReason", record.implausible ? Text(record.implausibleReason) : json(nullptr)},
            {"evidence", EvidenceJson(record.evidence)}};
}

// The records are one page already cut by the caller, and the paging figures are repeated as
// given. With a total of 95 and pages of 20, the fifth page would carry 15 results.
json ResultListJson(const std::vector<ResultRecord>& records, int64_t page, int64_t pageSize, int64_t total) {
    json results = json::array();
    for (const ResultRecord& record : records) results.push_back(ResultJson(record));
    return {{"page", page}, {"pageSize", pageSize}, {"total", total}, {"results", results}};
}

json ProcessorsJson(const std::vector<ProcessorSummary>& processors) {
    json list = json::array();
    for (const ProcessorSummary& processor : processors) {
        // Each summary is appended as one object; its medians go with basis and basisCount, while
        // resultCount is a separate count.
        list.push_back({{"processorModel", Text(processor.processorModel)},
                        {"resultCount", processor.resultCount},
                        {"medianCpuTresk", JsonNumber(processor.medianCpuTresk)},
                        {"medianMemTresk", JsonNumber(processor.medianMemTresk)},
                        {"basis", ScopeName(processor.basis)},
                        {"basisCount", processor.basisCount},
                        {"implausibleCount", processor.implausible},
                        {"address", ProcessorAddress(processor.processorModel)},
                        {"api", ApiProcessorAddress(processor.processorModel)}});
    }
    return {{"processors", list}};
}

json ProcessorJson(const ModelVerdicts& verdicts, ResultScope scope, const ProcessorMedians& medians,
                   const ModelHistory& history) {
    json counts = json::object();
    // An object key has to be a plain string, so the verdict goes through CleanedText directly
    // instead of Text, which wraps it as a json value.
    for (const VerdictCount& count : verdicts.verdicts) counts[CleanedText(count.verdict)] = count.results;
    // Basis is worked out from the verdicts, while scope is what the caller chose, so the two can
    // differ. The medians and scopeCount come from the same ProcessorMedians, which the caller
    // must have computed over that scope; nothing here checks it.
    return {{"processorModel", Text(medians.processorModel)},
            {"address", ProcessorAddress(medians.processorModel)},
            {"resultCount", verdicts.resultCount},
            {"withEvidence", verdicts.withEvidence},
            {"clean", verdicts.clean},
            {"implausibleCount", verdicts.implausible},
            {"verdicts", counts},
            {"basis", ScopeName(BasisOf(verdicts))},
            {"scope", ScopeName(scope)},
            {"scopeCount", medians.resultCount},
            {"medians", MediansJson(medians)},
            {"history", HistoryJson(history)}};
}
