#include "evidence/EvidenceRecorder.h"

#include <unistd.h>

#include <algorithm>
#include <numeric>

#include "evidence/EffectiveClock.h"
#include "evidence/Thermal.h"
#include "timing/PerformanceTimer.h"
#include "workers/WorkerProcesses.h"

void EvidenceRecorder::BeginRun(int test, int iteration) {
    run_ = RunEvidence();
    run_.test = test;
    run_.iteration = iteration;
    workers_.clear();
    spanSeen_ = false;
    frequencies_.clear();
    thermal_.clear();
    zoneOrder_.clear();
    run_.clock.advertisedMaxMHz = ReadAdvertisedMaxMHz();
    run_.clock.governor = ReadGovernor();
    run_.clock.effectiveBeforeMHz = MeasureEffectiveClockMHz();
    runStart_ = Take();
    Sample();
}

void EvidenceRecorder::Released(WorkerLauncher& launcher, int workers, int64_t) {
    workers_.clear();
    if (auto* processes = dynamic_cast<WorkerProcesses*>(&launcher)) {
        for (int i = 0; i < workers; i++) workers_.push_back(processes->ProcessOf(i));
    }
    // The samples of the run so far were taken before any worker ran.
    run_.samples = 0;
    frequencies_.clear();
    thermal_.clear();
    zoneOrder_.clear();
    spanStart_ = Take();
    Sample();
}

void EvidenceRecorder::DuringRun(int64_t untilNs) {
    for (;;) {
        int64_t now = getTimeNSec();
        if (now >= untilNs) break;
        SleepFully(std::min(SAMPLE_INTERVAL_NS, untilNs - now));
        if (getTimeNSec() < untilNs) Sample();
    }
    Snapshot spanEnd = Take();
    Sample();
    CoverSpan(spanStart_, spanEnd);
    run_.workerSpan = true;
    spanSeen_ = true;
    workers_.clear();
}

RunEvidence EvidenceRecorder::EndRun(double value, std::vector<DepartureNote> departures) {
    if (!spanSeen_) {
        Snapshot runEnd = Take();
        Sample();
        CoverSpan(runStart_, runEnd);
    }
    run_.clock.effectiveAfterMHz = MeasureEffectiveClockMHz();
    run_.value = value;
    run_.departures = std::move(departures);
    return run_;
}

EvidenceRecorder::Snapshot EvidenceRecorder::Take() {
    Snapshot snapshot;
    snapshot.ns = getTimeNSec();
    snapshot.machine = ReadMachineTimes();
    snapshot.ownTicks = ReadProcessTicks(getpid());
    for (pid_t pid : workers_) {
        std::optional<uint64_t> ticks = pid > 0 ? ReadProcessTicks(pid) : std::nullopt;
        if (ticks && snapshot.ownTicks) *snapshot.ownTicks += *ticks;
        snapshot.workerRunNs.push_back(pid > 0 ? ReadProcessRunNs(pid) : std::nullopt);
    }
    snapshot.timesInState = ReadTimesInState();
    return snapshot;
}

void EvidenceRecorder::Sample() {
    run_.samples++;
    if (std::optional<FrequencyReading> reading = ReadCurrentFrequencies()) {
        run_.clock.frequencySource = reading->source;
        frequencies_.insert(frequencies_.end(), reading->mhz.begin(), reading->mhz.end());
    }
    for (const ThermalReading& zone : ReadThermalZones()) {
        auto known = thermal_.find(zone.zone);
        if (known == thermal_.end()) {
            thermal_[zone.zone] = {zone.zone, zone.type, zone.celsius, zone.celsius, zone.celsius, zone.tripCelsius};
            zoneOrder_.push_back(zone.zone);
            continue;
        }
        known->second.maximumCelsius = std::max(known->second.maximumCelsius, zone.celsius);
        known->second.endCelsius = zone.celsius;
    }
}

void EvidenceRecorder::CoverSpan(const Snapshot& start, const Snapshot& end) {
    run_.spanSeconds = static_cast<double>(end.ns - start.ns) / 1e9;
    if (start.machine && end.machine && start.ownTicks && end.ownTicks) {
        uint64_t own = *end.ownTicks > *start.ownTicks ? *end.ownTicks - *start.ownTicks : 0;
        if (std::optional<LoadShares> shares = ShareOfOthers(*start.machine, *end.machine, own)) {
            run_.otherLoadPercent = shares->otherPercent;
            run_.stealPercent = shares->stealPercent;
        }
    }
    double spanNs = static_cast<double>(end.ns - start.ns);
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    size_t workers = start.workerRunNs.size();
    if (processors > 0 && workers > static_cast<size_t>(processors)) {
        run_.fairSharePercent = 100.0 * static_cast<double>(processors) / static_cast<double>(workers);
    }
    for (size_t i = 0; i < start.workerRunNs.size() && i < end.workerRunNs.size(); i++) {
        if (!start.workerRunNs[i] || !end.workerRunNs[i] || spanNs <= 0) continue;
        double ran = static_cast<double>(*end.workerRunNs[i] - *start.workerRunNs[i]);
        run_.workerShares.push_back({static_cast<int>(i), 100.0 * ran / spanNs});
    }
    if (!start.timesInState.empty() && start.timesInState.size() == end.timesInState.size()) {
        double below = 0;
        for (size_t i = 0; i < end.timesInState.size(); i++)
            below += SecondsBelowTop(start.timesInState[i], end.timesInState[i]);
        run_.clock.secondsBelowTop = below;
    }
    if (!frequencies_.empty()) {
        run_.clock.minimumMHz = *std::min_element(frequencies_.begin(), frequencies_.end());
        run_.clock.meanMHz = std::accumulate(frequencies_.begin(), frequencies_.end(), 0.0) / frequencies_.size();
    }
    run_.thermal.clear();
    for (const std::string& zone : zoneOrder_) run_.thermal.push_back(thermal_[zone]);
}
