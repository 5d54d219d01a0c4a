/*
 * Gathers evidence about the conditions a test run was measured under. BeginRun resets the state
 * and takes a first snapshot, Released starts a new span once workers exist, and DuringRun samples
 * until the given time and closes that span. EndRun closes the whole run as one span if DuringRun
 * never did. Differences between two snapshots give load and worker shares, while the samples
 * between them give clock, temperature and placement figures.
 */
#include "evidence/EvidenceRecorder.h"

#include <unistd.h>

#include <algorithm>
#include <numeric>

#include "evidence/EffectiveClock.h"
#include "evidence/Thermal.h"
#include "sysinfo/Affinity.h"
#include "timing/PerformanceTimer.h"
#include "workers/WorkerProcesses.h"
#include "workers/WorkerThreads.h"

namespace {

// The processors this process may use: those a run's workers can be put on.
CpuNumbers UsableCpus() {
    AllowedCpus allowed = QueryAllowedCpus();
    if (!allowed.cpus.empty()) return allowed.cpus;
    // A failed sysconf returns -1, which leaves the list empty; CoverSpan then records no fair
    // share.
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    CpuNumbers cpus;
    for (int cpu = 0; cpu < online; cpu++) cpus.push_back(cpu);
    return cpus;
}

}  // namespace

// The first probe runs ahead of the other overload, whose snapshot starts the span, so probing is
// not counted in it. The results are stored afterwards because that overload resets mRun, mCheck
// and mRunCpus.
void EvidenceRecorder::BeginRun(int test, int iteration, ProbeKind check) {
    CpuNumbers cpus = UsableCpus();
    std::vector<ProbeReading> before = mProbes != nullptr ? mProbes->Before(check, cpus) : std::vector<ProbeReading>();
    BeginRun(test, iteration);
    if (mProbes == nullptr) return;
    mCheck = check;
    mRunCpus = cpus;
    mRun.speedCheck.before = before;
}

void EvidenceRecorder::BeginRun(int test, int iteration) {
    mRun = RunEvidence();
    mRun.test = test;
    mRun.iteration = iteration;
    mWorkers.clear();
    mCheck.reset();
    mRunCpus.clear();
    mSpans = 0;
    // Until workers are released, only this process is followed, with 0 in place of a thread id.
    mFollowed = {{"this process", getpid(), 0, {}, {}}};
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
    // This has to come first: Take reads the counters of the processes in mWorkers, and Sample the
    // placements of those in mFollowed.
    FollowLaunched(launcher, workers);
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
        // The last sleep is cut to the time left, and no periodic sample is taken once the end has
        // passed.
        SleepFully(std::min(SAMPLE_INTERVAL_NS, untilNs - now));
        if (getTimeNSec() < untilNs) Sample();
    }
    // The snapshot precedes the closing sample, so the sample's own work stays outside the span.
    // mWorkers is cleared only at the end because Take still needs it here.
    Snapshot spanEnd = Take();
    Sample();
    CoverSpan(mSpanStart, spanEnd);
    KeepPlacements();
    mRun.workerSpan = true;
    mSpanSeen = true;
    mWorkers.clear();
}

RunEvidence EvidenceRecorder::EndRun(double value, std::vector<DepartureNote> departures) {
    if (!mSpanSeen) {
        Snapshot runEnd = Take();
        Sample();
        CoverSpan(mRunStart, runEnd);
        KeepPlacements();
    }
    // The clock measurement and the second probe follow the end of the span, so their load does
    // not enter its figures.
    mRun.clock.effectiveAfterMHz = MeasureEffectiveClockMHz();
    if (mProbes != nullptr && mCheck) mRun.speedCheck.after = mProbes->After(*mCheck, mRunCpus);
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
        // An entry is added even for a worker without a pid or a reading, so that index i still
        // means worker i.
        snapshot.workerRunNs.push_back(pid > 0 ? ReadProcessRunNs(pid) : std::nullopt);
    }
    snapshot.timesInState = ReadTimesInState();
    return snapshot;
}

void EvidenceRecorder::Sample() {
    mRun.samples++;
    ReadPlacements();
    if (std::optional<FrequencyReading> reading = ReadCurrentFrequencies()) {
        mRun.clock.frequencySource = reading->source;
        // Readings from all samples go into one list, so the minimum and mean span both processors
        // and time.
        mFrequencies.insert(mFrequencies.end(), reading->mhz.begin(), reading->mhz.end());
    }
    for (const ThermalReading& zone : ReadThermalZones()) {
        auto known = mThermal.find(zone.zone);
        // The first sight of a zone sets all its measured temperatures to one reading. With 50, 62
        // and 58 degrees in turn, the maximum ends at 62 and the end value at 58.
        if (known == mThermal.end()) {
            mThermal[zone.zone] = {zone.zone, zone.type, zone.celsius, zone.celsius, zone.celsius, zone.tripCelsius};
            mZoneOrder.push_back(zone.zone);
            continue;
        }
        known->second.maximumCelsius = std::max(known->second.maximumCelsius, zone.celsius);
        known->second.endCelsius = zone.celsius;
    }
}

// A later span replaces spanSeconds and the thermal list but adds to workerShares.
void EvidenceRecorder::CoverSpan(const Snapshot& start, const Snapshot& end) {
    mRun.spanSeconds = static_cast<double>(end.ns - start.ns) / 1e9;
    if (start.machine && end.machine && start.ownTicks && end.ownTicks) {
        // The sum can shrink when a worker's ticks are no longer readable. The values are
        // unsigned, so the difference is held at 0 instead of wrapping round.
        uint64_t own = *end.ownTicks > *start.ownTicks ? *end.ownTicks - *start.ownTicks : 0;
        if (std::optional<LoadShares> shares = ShareOfOthers(*start.machine, *end.machine, own)) {
            mRun.otherLoadPercent = shares->otherPercent;
            mRun.stealPercent = shares->stealPercent;
        }
    }
    double spanNs = static_cast<double>(end.ns - start.ns);
    long processors = static_cast<long>(UsableCpus().size());
    size_t workers = start.workerRunNs.size();
    if (processors > 0 && workers > static_cast<size_t>(processors)) {
        // With 12 workers on 8 processors, each can expect 100 * 8 / 12, about 66.7 percent.
        // Nothing is set when there are processors enough.
        mRun.fairSharePercent = 100.0 * static_cast<double>(processors) / static_cast<double>(workers);
    }
    for (size_t i = 0; i < start.workerRunNs.size() && i < end.workerRunNs.size(); i++) {
        if (!start.workerRunNs[i] || !end.workerRunNs[i] || spanNs <= 0) continue;
        double ran = static_cast<double>(*end.workerRunNs[i] - *start.workerRunNs[i]);
        // A worker that ran 4.5 seconds of a 5 second span gets 90 percent.
        mRun.workerShares.push_back({static_cast<int>(i), 100.0 * ran / spanNs});
    }
    // Entries are paired by index, so lists of different length are not compared.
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

void EvidenceRecorder::FollowLaunched(WorkerLauncher& launcher, int workers) {
    mWorkers.clear();
    mFollowed.clear();
    mSpans++;
    // Worker processes go into both lists, while threads are only followed for placement, as they
    // share this process's pid. An unusable pid stays in mWorkers to keep the numbering.
    if (auto* processes = dynamic_cast<WorkerProcesses*>(&launcher)) {
        for (int i = 0; i < workers; i++) {
            pid_t pid = processes->ProcessOf(i);
            mWorkers.push_back(pid);
            if (pid > 0) mFollowed.push_back({"worker " + std::to_string(i), pid, 0, {}, {}});
        }
    } else if (auto* threads = dynamic_cast<WorkerThreads*>(&launcher)) {
        for (int i = 0; i < workers; i++) {
            pid_t tid = threads->ThreadOf(i);
            if (tid > 0) mFollowed.push_back({"thread " + std::to_string(i), getpid(), tid, {}, {}});
        }
    }
}

void EvidenceRecorder::ReadPlacements() {
    for (Followed& followed : mFollowed) {
        std::optional<PlacementReading> reading = ReadPlacement(followed.pid, followed.tid);
        if (!reading) continue;
        // Only the first successful reading sets the start processor.
        if (!followed.startCpu) followed.startCpu = reading->processor;
        followed.track.Add(*reading);
    }
}

void EvidenceRecorder::KeepPlacements() {
    for (const Followed& followed : mFollowed) {
        PlacementEvidence placement;
        placement.who = followed.who;
        // A run without released workers has counted no span and is filed under 1.
        placement.span = std::max(mSpans, 1);
        for (int cpu : followed.track.Processors()) {
            placement.processors.push_back(mProbes != nullptr ? mProbes->Machine().Place(cpu) : PlacedProcessor{cpu});
        }
        placement.startCpu = followed.startCpu;
        placement.endCpu = followed.track.LastProcessor();
        placement.migrations = followed.track.Migrations();
        placement.readings = followed.track.Readings();
        mRun.placement.push_back(placement);
    }
    // Emptying the list keeps a later call from storing the same placements again.
    mFollowed.clear();
}
