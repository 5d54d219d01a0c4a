/*
 * Turns a soak record and its summary into a signed JSON file and reads such a file back into a
 * record. On the way out SoakDocument assembles the parts, and WriteSoakFile signs the text and
 * looks for a free name. On the way in ReadSoakFile splits off the signature, recognizes the
 * document by its version key and lets ReadRecord fill the record under fixed size limits. The
 * writers and readers of each part share key names and the use of null for "not known", so they
 * have to change together. VerifySoakFile reports the signature, which ReadSoakFile only records.
 */
#include "sidecar/SoakFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/InputFile.h"
#include "common/JsonNumber.h"
#include "common/ReplacementFile.h"
#include "common/TextCheck.h"
#include "results/Checksum.h"
#include "sysinfo/SystemInfoSources.h"

using json = nlohmann::ordered_json;

namespace {

// Two hours sampled once a second, with a board's zones and policies, come
// to a few MiB; a file larger than this is not a soak file.
const size_t LARGEST_SOAK_FILE = 64 * 1024 * 1024;
// More than any soak holds: two hours of the shortest runs, two hours of
// samples with room, and more policies, zones or devices than a machine has.
const size_t MOST_RUNS = 10000;
// Two hours at one sample a second are 7200, so this leaves room for more than twice that.
// ReadRecord refuses a file that exceeds this limit or the one on runs.
const size_t MOST_SAMPLES = 20000;
// Unlike the two limits above, this one does not refuse the file: items beyond it are left out and
// reading goes on.
const size_t MOST_ITEMS = 1024;
// Names taken before a soak file is written under the next: SOAK_<stamp>-2.json ...
const int MOST_NAME_ATTEMPTS = 100;

// An absent value is written as null rather than left out, which keeps the key in an object and
// the place in a list.
template <typename T>
json OptionalJson(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

json OptionalNumber(const std::optional<double>& value) { return value ? json(JsonNumber(*value)) : json(nullptr); }

// Processor sets are stored as list text, not as arrays of numbers; CpusAt parses the same text
// back.
json CpusJson(const CpuNumbers& cpus) { return FormatCpuList(cpus); }

json MachineJson(const Baseline& b, const SoakRecord& record) {
    json kinds = json::array();
    for (size_t i = 0; i < record.kinds.size(); i++) {
        // Kinds are numbered from 1 by their position, so index 0 becomes kind 1. ReadRecord does
        // not read the number and relies on the order of the array, which must therefore be kept.
        kinds.push_back({{"kind", i + 1}, {"name", record.kinds[i].name}, {"cpus", CpusJson(record.kinds[i].cpus)}});
    }
    return {{"model", b.mDeviceModel},
            {"processor", b.mProcessor},
            {"manufacturer", b.mManufacturer},
            {"architecture", b.mArchitecture},
            {"cores", b.mNumCores},
            {"logical_processors", b.mNumLogicals},
            {"frequency_mhz", b.mCpuFrequency},
            {"memory_mib", b.mMemory},
            {"os", b.mOS},
            {"kernel", b.mKernel},
            {"processor_kinds", record.kindsLine},
            {"kinds", kinds}};
}

json SourcesJson(const SoakRecord& record) {
    json policies = json::array();
    for (const SoakPolicy& policy : record.policies) {
        policies.push_back({{"name", policy.name},
                            {"cpus", CpusJson(policy.cpus)},
                            {"minimum_mhz", OptionalNumber(policy.minimumMHz)},
                            {"maximum_mhz", OptionalNumber(policy.maximumMHz)},
                            {"governor", policy.governor}});
    }
    json zones = json::array();
    for (const SoakZone& zone : record.zones) {
        zones.push_back({{"name", zone.name}, {"type", zone.type}, {"trip_celsius", OptionalNumber(zone.tripCelsius)}});
    }
    json devices = json::array();
    for (const SoakCoolingDevice& device : record.coolingDevices) {
        devices.push_back({{"name", device.name}, {"type", device.type}, {"maximum_state", OptionalJson(device.maximumState)}});
    }
    // An empty source name is written as null and StringAt turns null back into "", so "no source"
    // survives writing and reading.
    return {{"clock", record.clockSource.empty() ? json(nullptr) : json(record.clockSource)},
            {"throttle_flags", record.throttleSource.empty() ? json(nullptr) : json(record.throttleSource)},
            {"policies", policies},
            {"zones", zones},
            {"cooling_devices", devices},
            {"cannot_see", record.cannotSee}};
}

template <typename T>
json OptionalList(const std::vector<std::optional<T>>& values) {
    json list = json::array();
    // A missing reading becomes null instead of being skipped, so the readings after it keep their
    // index. OptionalsAt restores the null as an empty optional.
    for (const std::optional<T>& value : values) list.push_back(OptionalJson(value));
    return list;
}

// Lists with nothing in them are left out to keep the many samples small, and ReadSample reads a
// missing list as empty. The three percentages are written in each sample, as null where not
// known.
json SampleJson(const SoakSample& sample) {
    json object = {{"seconds", sample.seconds}};
    if (!sample.policyMHz.empty()) object["mhz"] = OptionalList(sample.policyMHz);
    // The processor belongs to the effective clock reading, so it is written only together with
    // one.
    if (sample.effectiveMHz) {
        object["effective_mhz"] = *sample.effectiveMHz;
        object["effective_cpu"] = OptionalJson(sample.effectiveCpu);
    }
    if (!sample.zoneCelsius.empty()) object["celsius"] = OptionalList(sample.zoneCelsius);
    if (!sample.coolingStates.empty()) object["cooling_states"] = OptionalList(sample.coolingStates);
    if (!sample.timeInState.empty()) {
        json policies = json::array();
        for (const auto& growth : sample.timeInState) {
            json states = json::array();
            // Each state becomes a two-element array of MHz and seconds, the shape that ReadSample
            // insists on.
            for (const auto& [mhz, seconds] : growth) states.push_back({mhz, seconds});
            policies.push_back(states);
        }
        object["time_in_state"] = policies;
    }
    if (sample.throttleBits) {
        // Two characters of prefix, at most eight hex digits and the end mark make 11 bytes, so
        // the word fits.
        char word[16];
        std::snprintf(word, sizeof word, "0x%x", static_cast<unsigned>(*sample.throttleBits));
        object["throttled"] = word;
        // The names are there for people reading the file. ReadSample takes the bits from
        // "throttled" alone.
        object["throttle_flags"] = ThrottleFlagNames(*sample.throttleBits);
    }
    object["own_percent"] = OptionalNumber(sample.ownPercent);
    object["other_percent"] = OptionalNumber(sample.otherPercent);
    object["steal_percent"] = OptionalNumber(sample.stealPercent);
    return object;
}

json RunJson(const SoakRun& run) {
    return {{"run", run.number},
            {"start_seconds", run.startSeconds},
            {"end_seconds", run.endSeconds},
            {"value", run.value > 0 ? json(run.value) : json(nullptr)},
            {"verdicts", run.verdicts}};
}

// ---- reading ----

double NumberOr(const json& object, const char* key, double fallback) {
    // Numbers that are not finite count as missing. ReadRecord depends on this: a NaN among the
    // times would make its order check meaningless.
    auto found = object.find(key);
    return found != object.end() && found->is_number() && std::isfinite(found->get<double>()) ? found->get<double>()
                                                                                              : fallback;
}

std::optional<double> OptionalNumberOf(const json& value) {
    if (!value.is_number()) return std::nullopt;
    double number = value.get<double>();
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

std::optional<double> OptionalNumberAt(const json& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? std::nullopt : OptionalNumberOf(*found);
}

// The value is held as long long and checked against its bounds before it is narrowed to int. A
// value out of range reads as absent rather than being clamped; -1 is let through.
std::optional<int> OptionalIntAt(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return std::nullopt;
    long long value = found->get<long long>();
    if (value < -1 || value > LARGEST_CPU_NUMBER * 16) return std::nullopt;
    return static_cast<int>(value);
}

std::string StringAt(const json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// Returns a reference into the document, or to a shared empty array when the key is missing or
// holds something else, so callers can loop without checking. The document must outlive the
// reference. The empty array is static because a local one would be gone on return.
const json& ArrayAt(const json& object, const char* key) {
    static const json empty = json::array();
    auto found = object.find(key);
    return found != object.end() && found->is_array() ? *found : empty;
}

// Works as ArrayAt does, which lets lookups be nested: a missing "machine" or "settings" gives an
// empty object in which each field then reads as missing.
const json& ObjectAt(const json& object, const char* key) {
    static const json empty = json::object();
    auto found = object.find(key);
    return found != object.end() && found->is_object() ? *found : empty;
}

CpuNumbers CpusAt(const json& object, const char* key) { return ParseCpuList(StringAt(object, key)).cpus; }

std::vector<std::string> StringsAt(const json& object, const char* key) {
    std::vector<std::string> strings;
    for (const json& item : ArrayAt(object, key)) {
        // Items that are not strings do not count toward the limit, and later strings still move
        // up to fill it.
        if (item.is_string() && strings.size() < MOST_ITEMS) strings.push_back(item.get<std::string>());
    }
    return strings;
}

template <typename T>
std::vector<std::optional<T>> OptionalsAt(const json& object, const char* key) {
    std::vector<std::optional<T>> values;
    for (const json& item : ArrayAt(object, key)) {
        if (values.size() >= MOST_ITEMS) break;
        std::optional<double> number = OptionalNumberOf(item);
        // An item that is no finite number still takes a place in the list, as an empty optional.
        // For whole-number lists such as the cooling states the cast drops any fraction.
        values.push_back(number ? std::optional<T>(static_cast<T>(*number)) : std::nullopt);
    }
    return values;
}

// Fills the descriptions of where the readings came from. An entry that is not an object is
// skipped, while an object lacking some fields is kept with empty texts or empty optionals.
void ReadSources(const json& sources, SoakRecord& record) {
    std::string clock = StringAt(sources, "clock");
    record.clockSource = clock;
    record.throttleSource = StringAt(sources, "throttle_flags");
    for (const json& item : ArrayAt(sources, "policies")) {
        if (!item.is_object() || record.policies.size() >= MOST_ITEMS) continue;
        record.policies.push_back({StringAt(item, "name"), CpusAt(item, "cpus"), OptionalNumberAt(item, "minimum_mhz"),
                                   OptionalNumberAt(item, "maximum_mhz"), StringAt(item, "governor")});
    }
    for (const json& item : ArrayAt(sources, "zones")) {
        if (!item.is_object() || record.zones.size() >= MOST_ITEMS) continue;
        record.zones.push_back({StringAt(item, "name"), StringAt(item, "type"), OptionalNumberAt(item, "trip_celsius")});
    }
    for (const json& item : ArrayAt(sources, "cooling_devices")) {
        if (!item.is_object() || record.coolingDevices.size() >= MOST_ITEMS) continue;
        record.coolingDevices.push_back(
            {StringAt(item, "name"), StringAt(item, "type"), OptionalIntAt(item, "maximum_state")});
    }
    record.cannotSee = StringsAt(sources, "cannot_see");
}

// Builds one sample and never fails: what cannot be read is left empty. A sample without "seconds"
// gets time 0, so after a sample at 5 seconds it makes ReadRecord refuse the file as out of order.
SoakSample ReadSample(const json& item) {
    SoakSample sample;
    sample.seconds = NumberOr(item, "seconds", 0);
    sample.policyMHz = OptionalsAt<double>(item, "mhz");
    sample.effectiveMHz = OptionalNumberAt(item, "effective_mhz");
    sample.effectiveCpu = OptionalIntAt(item, "effective_cpu");
    sample.zoneCelsius = OptionalsAt<double>(item, "celsius");
    sample.coolingStates = OptionalsAt<int>(item, "cooling_states");
    for (const json& policy : ArrayAt(item, "time_in_state")) {
        if (!policy.is_array() || sample.timeInState.size() >= MOST_ITEMS) continue;
        std::vector<std::pair<double, double>> growth;
        for (const json& pair : policy) {
            // Pairs that do not have exactly two numbers are dropped one by one, while the rest of
            // that policy's list is kept.
            if (pair.is_array() && pair.size() == 2 && pair[0].is_number() && pair[1].is_number() &&
                growth.size() < MOST_ITEMS) {
                growth.push_back({pair[0].get<double>(), pair[1].get<double>()});
            }
        }
        // Added even when no pair was usable, so that the lists of the policies after it do not
        // move up.
        sample.timeInState.push_back(growth);
    }
    std::string word = StringAt(item, "throttled");
    if (!word.empty()) {
        char* end = nullptr;
        // Base 16 accepts the "0x" that SampleJson writes: "0x50005" gives 327685. If no digit
        // could be read, end still points at the start of the word and the bits stay unset, which
        // is different from bits of 0.
        unsigned long bits = std::strtoul(word.c_str(), &end, 16);
        if (end != word.c_str()) sample.throttleBits = static_cast<uint32_t>(bits);
    }
    sample.ownPercent = OptionalNumberAt(item, "own_percent");
    sample.otherPercent = OptionalNumberAt(item, "other_percent");
    sample.stealPercent = OptionalNumberAt(item, "steal_percent");
    return sample;
}

// The document's record; false with the reason where it is not a soak's.
bool ReadRecord(const json& document, SoakRecord& record, std::string& reason) {
    // Everything below appends to the record's lists, so the record must come in empty, as
    // ReadSoakFile provides it. After a false return it may be partly filled.
    const json& settings = ObjectAt(document, "settings");
    record.settings.test = static_cast<int>(NumberOr(settings, "test", 0));
    record.settings.testName = StringAt(settings, "test_name");
    record.settings.unit = StringAt(settings, "unit");
    record.settings.minutes = static_cast<int>(NumberOr(settings, "minutes", 0));
    record.settings.durationSeconds = static_cast<int>(NumberOr(settings, "duration_seconds", 0));
    record.settings.processes = static_cast<int>(NumberOr(settings, "processes", 0));
    record.settings.cpus = StringAt(settings, "cpus");
    record.startedUnixSeconds = NumberOr(document, "started_unix_seconds", 0);
    const json& machine = ObjectAt(document, "machine");
    record.kindsLine = StringAt(machine, "processor_kinds");
    for (const json& item : ArrayAt(machine, "kinds")) {
        if (item.is_object() && record.kinds.size() < MOST_ITEMS) {
            record.kinds.push_back({StringAt(item, "name"), CpusAt(item, "cpus")});
        }
    }
    ReadSources(ObjectAt(document, "sources"), record);
    record.plannedSeconds = NumberOr(document, "planned_seconds", 0);
    record.endedSeconds = NumberOr(document, "ended_seconds", 0);
    auto partial = document.find("partial");
    // Only a JSON true counts; a missing field, a number or a string reads as a complete soak.
    record.partial = partial != document.end() && partial->is_boolean() && partial->get<bool>();
    const json& cost = ObjectAt(document, "sampler_cost");
    record.samplerCpuSeconds = NumberOr(cost, "cpu_seconds", 0);
    record.effectiveMeasurements = static_cast<int>(NumberOr(cost, "effective_clock_measurements", 0));
    record.effectiveSeconds = NumberOr(cost, "effective_clock_seconds", 0);

    const json& runs = ArrayAt(document, "runs");
    const json& samples = ArrayAt(document, "samples");
    // Checked on the raw arrays before a single run or sample is converted, so an oversized file
    // is refused without first copying it into the record.
    if (runs.size() > MOST_RUNS || samples.size() > MOST_SAMPLES) {
        reason = "holds more runs or samples than any soak";
        return false;
    }
    for (const json& item : runs) {
        if (!item.is_object()) continue;
        SoakRun run;
        run.number = static_cast<int>(NumberOr(item, "run", 0));
        run.startSeconds = NumberOr(item, "start_seconds", 0);
        run.endSeconds = NumberOr(item, "end_seconds", 0);
        // Negative values are raised to 0, so a run without a figure has one form in the record:
        // 0.
        run.value = std::max(0.0, NumberOr(item, "value", 0));
        run.verdicts = StringsAt(item, "verdicts");
        record.runs.push_back(run);
    }
    for (const json& item : samples) {
        if (item.is_object()) record.samples.push_back(ReadSample(item));
    }
    // The summary and the page read them in time order.
    auto byStart = [](const SoakRun& a, const SoakRun& b) { return a.startSeconds < b.startSeconds; };
    auto bySeconds = [](const SoakSample& a, const SoakSample& b) { return a.seconds < b.seconds; };
    // Equal times pass, since the comparison looks for a later item that is strictly smaller. The
    // lists are refused rather than sorted, so starts of 0, 10, 10 are accepted and 0, 10, 5 are
    // not.
    if (!std::is_sorted(record.runs.begin(), record.runs.end(), byStart) ||
        !std::is_sorted(record.samples.begin(), record.samples.end(), bySeconds)) {
        reason = "has runs or samples out of time order";
        return false;
    }
    return true;
}

}  // namespace

// Writes what was worked out from the record, with null wherever there is no finding. ReadRecord
// does not read this part back, so a reader of the file has to derive the summary from the runs
// and samples again.
json SoakSummaryJson(const SoakSummary& summary, const SoakRecord& record) {
    json clocks = json::array();
    for (size_t i = 0; i < summary.kindClocks.size(); i++) {
        // As in MachineJson, the kind number is the position counted from 1, which lets the clocks
        // be matched to the machine's kinds if both lists have the same order.
        const KindClock& clock = summary.kindClocks[i];
        clocks.push_back({{"kind", i + 1},
                          {"name", clock.name},
                          {"cpus", CpusJson(clock.cpus)},
                          {"mhz", OptionalNumber(clock.lowestMHz)},
                          {"lowest_frequency_mhz", OptionalNumber(clock.floorMHz)},
                          {"share_at_lowest_frequency", clock.readings > 0 ? json(clock.atFloorShare) : json(nullptr)}});
    }
    json interval = nullptr;
    if (summary.sustainedInterval) {
        interval = {{"low", summary.sustainedInterval->low},
                    {"high", summary.sustainedInterval->high},
                    {"confidence", summary.sustainedInterval->confidence}};
    }
    // "cause" and "cause_kind" are null together when no cause was found, so neither appears
    // without the other.
    bool judged = summary.cause != SoakCause::None;
    return {{"test", record.settings.testName},
            {"unit", record.settings.unit},
            {"runs", summary.runs},
            {"delivered_runs", summary.deliveredRuns},
            {"partial", summary.partial},
            {"planned_seconds", summary.plannedSeconds},
            {"ended_seconds", summary.endedSeconds},
            {"burst", OptionalNumber(summary.burst)},
            {"sustained", OptionalNumber(summary.sustained)},
            {"sustained_interval", interval},
            {"sustained_runs", summary.sustainedRuns},
            {"sustained_share", OptionalNumber(summary.sustainedShare)},
            {"slowdown_began_seconds", OptionalNumber(summary.slowdownBeganSeconds)},
            {"slowdown_run", OptionalJson(summary.slowdownRun)},
            {"peak_temperature_celsius", OptionalNumber(summary.peakCelsius)},
            {"peak_zone", summary.peakZone.empty() ? json(nullptr) : json(summary.peakZone)},
            {"lowest_clock", clocks},
            {"clock_before_mhz", OptionalNumber(summary.clockBeforeMHz)},
            {"clock_after_mhz", OptionalNumber(summary.clockAfterMHz)},
            {"temperature_at_slowdown_celsius", OptionalNumber(summary.celsiusAtSlowdown)},
            {"own_percent_before", OptionalNumber(summary.ownPercentBefore)},
            {"own_percent_after", OptionalNumber(summary.ownPercentAfter)},
            {"cause", judged ? json(summary.causeText) : json(nullptr)},
            {"cause_kind", judged ? json(SoakCauseKey(summary.cause)) : json(nullptr)},
            {"verdict", summary.verdict},
            {"notes", summary.notes}};
}

// Puts the whole file together. Keys come out in the order given here because the JSON type keeps
// insertion order. Runs and samples are written in the record's order, so a record out of time
// order would give a file that ReadRecord refuses.
json SoakDocument(const Baseline& b, const SoakRecord& record, const SoakSummary& summary) {
    json runs = json::array();
    for (const SoakRun& run : record.runs) runs.push_back(RunJson(run));
    json samples = json::array();
    for (const SoakSample& sample : record.samples) samples.push_back(SampleJson(sample));
    std::string version =
        std::to_string(b.mMajorVersion) + "." + std::to_string(b.mMinorVersion) + "." + std::to_string(b.mBuild);
    const SoakSettings& settings = record.settings;
    // ReadSoakFile tells a soak file from other JSON by this key alone, so it must be present
    // under exactly this name.
    return {{"soak_schema_version", SOAK_SCHEMA_VERSION},
            {"program", {{"name", "Zorvath Ombrix Linux"}, {"version", version}}},
            {"started_unix_seconds", record.startedUnixSeconds},
            {"machine", MachineJson(b, record)},
            {"settings",
             {{"test", settings.test},
              {"test_name", settings.testName},
              {"unit", settings.unit},
              {"minutes", settings.minutes},
              {"duration_seconds", settings.durationSeconds},
              {"processes", settings.processes},
              {"cpus", settings.cpus.empty() ? json(nullptr) : json(settings.cpus)}}},
            {"sources", SourcesJson(record)},
            {"planned_seconds", record.plannedSeconds},
            {"ended_seconds", record.endedSeconds},
            {"partial", record.partial},
            {"sampler_cost",
             {{"cpu_seconds", record.samplerCpuSeconds},
              {"effective_clock_measurements", record.effectiveMeasurements},
              {"effective_clock_seconds", record.effectiveSeconds}}},
            {"summary", SoakSummaryJson(summary, record)},
            {"runs", runs},
            {"samples", samples}};
}

// The name comes from the start time, so two records with the same stamp ask for the same name.
// The first attempt has no suffix and the second ends in "-2".
std::string SoakFileName(const SoakRecord& record, int attempt) {
    uint64_t stamp = TimeStampAt(static_cast<time_t>(record.startedUnixSeconds));
    return "SOAK_" + std::to_string(stamp) + (attempt > 1 ? "-" + std::to_string(attempt) : "") + ".json";
}

bool WriteSoakFile(const std::string& directory, const Baseline& b, const SoakRecord& record,
                   const SoakSummary& summary, std::string& path, std::string& error) {
    std::string salt = vgc23eu48cfjtzcb();
    // The text is built and signed once, before a name is chosen, so every attempt below writes
    // the same bytes.
    std::string text = SignedEvidenceText(SoakDocument(b, record, summary), salt);
    std::fill(salt.begin(), salt.end(), '\0');
    // Tries one name after another until a file can be committed under a free one. `path` is set
    // on each attempt, so on success it holds the name used and on failure the last one tried.
    for (int attempt = 1; attempt <= MOST_NAME_ATTEMPTS; attempt++) {
        path = directory + "/" + SoakFileName(record, attempt);
        // With Keep, a soak file already under this name is not replaced.
        ReplacementFile file(path, ReplacementFile::Existing::Keep);
        if (!file.Open(error)) return false;
        if (file.Commit(text, error)) return true;
        // Only a taken name is worth another attempt. Any other failure ends the search at once
        // and passes on the error that Commit was given.
        if (!file.NameTaken()) return false;
    }
    error = "every name " + SoakFileName(record) + " to -" + std::to_string(MOST_NAME_ATTEMPTS) + " is taken";
    return false;
}

// Sorts a file into one of four outcomes. Unreadable and Malformed come with an error text;
// NotSoak leaves `error` untouched, so a caller has to word that case itself.
SoakFileOutcome ReadSoakFile(const std::string& path, SoakFile& file, std::string& error) {
    file = SoakFile();
    file.path = path;
    std::string contents;
    std::string reason;
    InputFileOutcome outcome = ReadInputFile(path, LARGEST_SOAK_FILE, contents, reason);
    if (outcome != InputFileOutcome::Read) {
        error = "cannot read '" + path + "': " + (outcome == InputFileOutcome::Missing ? std::strerror(ENOENT) : reason);
        return SoakFileOutcome::Unreadable;
    }
    // Only a JSON document is worth parsing: a results file is YAML.
    size_t first = contents.find_first_not_of(" \t\r\n");
    // Leading white space is allowed, but the first other character must open an object. An empty
    // or blank file is simply not a soak file.
    if (first == std::string::npos || contents[first] != '{') return SoakFileOutcome::NotSoak;
    std::string salt = vgc23eu48cfjtzcb();
    EvidenceText text = SplitEvidenceText(std::move(contents), salt);
    std::fill(salt.begin(), salt.end(), '\0');
    // Parsing runs with exceptions off, so broken JSON gives a discarded value instead of a throw
    // and is answered as NotSoak.
    json document = json::parse(text.json, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return SoakFileOutcome::NotSoak;
    auto version = document.find("soak_schema_version");
    // A valid JSON object without the key, such as an evidence file, is not an error here; the
    // caller may still try it as something else. From this point on the file claims to be a soak
    // file, and faults are Malformed.
    if (version == document.end()) return SoakFileOutcome::NotSoak;
    if (!version->is_number_integer() || version->get<long long>() != SOAK_SCHEMA_VERSION) {
        error = "'" + path + "' is a soak file of another version (soak_schema_version is not 1)";
        return SoakFileOutcome::Malformed;
    }
    if (!ReadRecord(document, file.record, reason)) {
        error = "'" + path + "' " + reason;
        return SoakFileOutcome::Malformed;
    }
    // The signature is recorded but not judged: a file whose checksum does not match still returns
    // Read, with its record filled. Callers that care must look at file.signature, as
    // VerifySoakFile does.
    file.signature = text.signature;
    // The reference points into `document`, so the texts are copied into `file` before the
    // document goes out of scope.
    const json& machine = ObjectAt(document, "machine");
    file.processor = StringAt(machine, "processor");
    file.model = StringAt(machine, "model");
    file.os = StringAt(machine, "os");
    file.programVersion = StringAt(ObjectAt(document, "program"), "version");
    return SoakFileOutcome::Read;
}

// Returns 0 only for a matching checksum, 1 for a mismatch or an unsigned file, and 2 when there
// is no soak file to judge. Verdicts go to `out`, and failures to read go to `err`.
int VerifySoakFile(const std::string& path, std::ostream& out, std::ostream& err) {
    SoakFile file;
    std::string error;
    SoakFileOutcome outcome = ReadSoakFile(path, file, error);
    if (outcome != SoakFileOutcome::Read) {
        err << VisibleText(outcome == SoakFileOutcome::NotSoak ? "'" + path + "' is not a soak file" : error) << "\n";
        return 2;
    }
    switch (file.signature) {
    case EvidenceSignature::Signed:
        out << "soak file checksum OK\n";
        return 0;
    case EvidenceSignature::Mismatch:
        out << "soak file checksum MISMATCH\n";
        return 1;
    // An unsigned soak file gives 1, whereas unsigned evidence leaves the status of
    // VerifyResultsAndEvidence unchanged.
    default:
        out << "soak file unsigned\n";
        return 1;
    }
}
