#include "evidence/EvidenceRecorder.h"

#include <unistd.h>

#include <algorithm>
#include <numeric>

#include "evidence/EffectiveClock.h"
#include "evidence/Thermal.h"
#include "timing/PerformanceTimer.h"
#include "workers/WorkerProcesses.h"

void EvidenceRecorder::BeginRun(int test, int iteration) {
    mRun = RunEvidence();
    mRun.test = test;
    mRun.iteration = iteration;
    mWorkers.clear();
    mSpanSeen = false;
    mFrequencies.clear();
    mThermal.clear();
    mZoneOrder.clear();
    mRun.clock.advertisedMaxMHz = ReadAdvertisedMaxMHz();
    mRun.clock.governor = ReadGovernor();
    mRun.clock.effectiveBeforeMHz = MeasureEffectiveClockMHz();
    mRunStart = Take();
    Sample();
}

void EvidenceRecorder::Released(WorkerLauncher& launcher, int workers, int64_t) {
    mWorkers.clear();
    if (auto* processes = dynamic_cast<WorkerProcesses*>(&launcher)) {
        for (int i = 0; i < workers; i++) mWorkers.push_back(processes->ProcessOf(i));
    }
    // The samples of the run so far were taken before any worker ran.
    mRun.samples = 0;
    mFrequencies.clear();
    mThermal.clear();
    mZoneOrder.clear();
    mSpanStart = Take();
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
    CoverSpan(mSpanStart, spanEnd);
    mRun.workerSpan = true;
    mSpanSeen = true;
    mWorkers.clear();
}

RunEvidence EvidenceRecorder::EndRun(double value, std::vector<DepartureNote> departures) {
    if (!mSpanSeen) {
        Snapshot runEnd = Take();
        Sample();
        CoverSpan(mRunStart, runEnd);
    }
    mRun.clock.effectiveAfterMHz = MeasureEffectiveClockMHz();
    mRun.value = value;
    mRun.departures = std::move(departures);
    return mRun;
}

EvidenceRecorder::Snapshot EvidenceRecorder::Take() {
    Snapshot snapshot;
    snapshot.ns = getTimeNSec();
    snapshot.machine = ReadMachineTimes();
    snapshot.ownTicks = ReadProcessTicks(getpid());
    for (pid_t pid : mWorkers) {
        std::optional<uint64_t> ticks = pid > 0 ? ReadProcessTicks(pid) : std::nullopt;
        if (ticks && snapshot.ownTicks) *snapshot.ownTicks += *ticks;
        snapshot.workerRunNs.push_back(pid > 0 ? ReadProcessRunNs(pid) : std::nullopt);
    }
    snapshot.timesInState = ReadTimesInState();
    return snapshot;
}

void EvidenceRecorder::Sample() {
    mRun.samples++;
    if (std::optional<FrequencyReading> reading = ReadCurrentFrequencies()) {
        mRun.clock.frequencySource = reading->source;
        mFrequencies.insert(mFrequencies.end(), reading->mhz.begin(), reading->mhz.end());
    }
    for (const ThermalReading& zone : ReadThermalZones()) {
        auto known = mThermal.find(zone.zone);
        if (known == mThermal.end()) {
            mThermal[zone.zone] = {zone.zone, zone.type, zone.celsius, zone.celsius, zone.celsius, zone.tripCelsius};
            mZoneOrder.push_back(zone.zone);
            continue;
        }
        known->second.maximumCelsius = std::max(known->second.maximumCelsius, zone.celsius);
        known->second.endCelsius = zone.celsius;
    }
}

void EvidenceRecorder::CoverSpan(const Snapshot& start, const Snapshot& end) {
    mRun.spanSeconds = static_cast<double>(end.ns - start.ns) / 1e9;
    if (start.machine && end.machine && start.ownTicks && end.ownTicks) {
        uint64_t own = *end.ownTicks > *start.ownTicks ? *end.ownTicks - *start.ownTicks : 0;
        if (std::optional<LoadShares> shares = ShareOfOthers(*start.machine, *end.machine, own)) {
            mRun.otherLoadPercent = shares->otherPercent;
            mRun.stealPercent = shares->stealPercent;
        }
    }
    double spanNs = static_cast<double>(end.ns - start.ns);
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    size_t workers = start.workerRunNs.size();
    if (processors > 0 && workers > static_cast<size_t>(processors)) {
        mRun.fairSharePercent = 100.0 * static_cast<double>(processors) / static_cast<double>(workers);
    }
    for (size_t i = 0; i < start.workerRunNs.size() && i < end.workerRunNs.size(); i++) {
        if (!start.workerRunNs[i] || !end.workerRunNs[i] || spanNs <= 0) continue;
        double ran = static_cast<double>(*end.workerRunNs[i] - *start.workerRunNs[i]);
        mRun.workerShares.push_back({static_cast<int>(i), 100.0 * ran / spanNs});
    }
    if (!start.timesInState.empty() && start.timesInState.size() == end.timesInState.size()) {
        double below = 0;
        for (size_t i = 0; i < end.timesInState.size(); i++)
            below += SecondsBelowTop(start.timesInState[i], end.timesInState[i]);
        mRun.clock.secondsBelowTop = below;
    }
    if (!mFrequencies.empty()) {
        mRun.clock.minimumMHz = *std::min_element(mFrequencies.begin(), mFrequencies.end());
        mRun.clock.meanMHz = std::accumulate(mFrequencies.begin(), mFrequencies.end(), 0.0) / mFrequencies.size();
    }
    mRun.thermal.clear();
    for (const std::string& zone : mZoneOrder) mRun.thermal.push_back(mThermal[zone]);
}
