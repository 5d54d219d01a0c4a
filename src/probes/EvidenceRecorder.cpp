/*
 * Brackets a test run with two readings of processor time and turns their difference into
 * evidence, with samples of frequency, heat and placement taken in between. BeginRun must come
 * first: it resets the run and takes an opening snapshot. If workers are launched, Released takes
 * a new opening snapshot and DuringRun closes that span; if no span was closed this way, EndRun
 * closes one from BeginRun's snapshot. Take reads the counters, Sample adds to the shared lists,
 * and CoverSpan reduces both into mRun, which EndRun returns as a copy.
 */
#include "probes/EvidenceRecorder.h"

#include <unistd.h>

#include <algorithm>
#include <numeric>

#include "probes/EffectiveClock.h"
#include "probes/Thermal.h"
#include "sysinfo/Affinity.h"
#include "timing/PerformanceTimer.h"
#include "workers/WorkerProcesses.h"
#include "workers/WorkerThreads.h"

namespace {

// The processors this process may use: those a run's workers can be put on.
CpuNumbers UsableCpus() {
    AllowedCpus allowed = QueryAllowedCpus();
    if (!allowed.cpus.empty()) return allowed.cpus;
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    CpuNumbers cpus;
    // With 4 online this gives 0, 1, 2, 3; if sysconf fails with -1 the list stays empty.
    for (int cpu = 0; cpu < online; cpu++) cpus.push_back(cpu);
    return cpus;
}

}  // namespace

// The speed check runs before the other BeginRun takes its opening snapshot, so the probes' work
// stays out of the span. Its results wait in locals because that call resets mRun, mCheck and
// mRunCpus.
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
    // Until Released names workers, the placement followed is that of this process itself.
    mFollowed = {{"this process", getpid(), 0, {}, {}}};
    mSpanSeen = false;
    mFrequencies.clear();
    mThermal.clear();
    mZoneOrder.clear();
    mRun.clock.advertisedMaxMHz = ReadAdvertisedMaxMHz(mRoot);
    mRun.clock.governor = ReadGovernor(mRoot);
    // This spins a processor, so it comes before the snapshot that opens the span.
    mRun.clock.effectiveBeforeMHz = MeasureEffectiveClockMHz();
    mRunStart = Take();
    Sample();
}

void EvidenceRecorder::Released(WorkerLauncher& launcher, int workers, int64_t) {
    // The pids must be known before Take below, which reads the processor time of each entry in
    // mWorkers.
    FollowLaunched(launcher, workers);
    // The samples of the run so far were taken before any worker ran.
    mRun.samples = 0;
    mFrequencies.clear();
    mThermal.clear();
    mZoneOrder.clear();
    mSpanStart = Take();
    Sample();
}

// Sleeps one interval or whatever is left, whichever is shorter. With 600 ms to go it sleeps about
// 250, 250 and 100 ms and samples after the first two; the last wake-up reaches the deadline, so
// that sample is taken after the closing snapshot instead. A deadline already past still gives a
// closing snapshot and one sample.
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
    KeepPlacements();
    mRun.workerSpan = true;
    mSpanSeen = true;
    // Cleared only now, because the closing Take still had to read these pids.
    mWorkers.clear();
}

RunEvidence EvidenceRecorder::EndRun(double value, std::vector<DepartureNote> departures) {
    // No worker span was closed, so the run is covered from BeginRun's snapshot to here.
    if (!mSpanSeen) {
        Snapshot runEnd = Take();
        Sample();
        CoverSpan(mRunStart, runEnd);
        KeepPlacements();
    }
    // Measured after the span is closed, so that its spinning does not count as the run's own
    // time.
    mRun.clock.effectiveAfterMHz = MeasureEffectiveClockMHz();
    if (mProbes != nullptr && mCheck) mRun.speedCheck.after = mProbes->After(*mCheck, mRunCpus);
    mRun.value = value;
    mRun.departures = std::move(departures);
    return mRun;
}

namespace {

const char UNKNOWN_PROCESS[] = "its process is not known";

// The first reason of a pair, which is where a reading went missing.
const std::string& EitherFailure(const std::string& first, const std::string& second) {
    // The result refers to one of the arguments and lives no longer than they do.
    return first.empty() ? second : first;
}

}  // namespace

// Adds the workers' ticks to this process's own: 40 here and 300 and 310 in two workers make 650.
// A run time and a failure text are stored for each worker even when nothing could be read, so
// that index i is worker i in both lists.
EvidenceRecorder::Snapshot EvidenceRecorder::Take() {
    Snapshot snapshot;
    snapshot.ns = getTimeNSec();
    std::string machineFailure, ownFailure;
    snapshot.machine = ReadMachineTimes(mRoot, machineFailure);
    snapshot.ownTicks = ReadProcessTicks(getpid(), mRoot, ownFailure);
    for (pid_t pid : mWorkers) {
        std::string failure = pid > 0 ? "" : UNKNOWN_PROCESS;
        std::optional<uint64_t> ticks = pid > 0 ? ReadProcessTicks(pid, mRoot, failure) : std::nullopt;
        // Without a worker's time, what this program used is unknown too.
        if (!ticks && ownFailure.empty()) ownFailure = failure;
        if (ticks && snapshot.ownTicks) *snapshot.ownTicks += *ticks;
        std::string runFailure = pid > 0 ? "" : UNKNOWN_PROCESS;
        snapshot.workerRunNs.push_back(pid > 0 ? ReadProcessRunNs(pid, mRoot, runFailure) : std::nullopt);
        snapshot.workerFailures.push_back(runFailure);
    }
    // A sum that lacks one worker would make that worker's time look like others' load, so the
    // whole sum is dropped.
    if (!ownFailure.empty()) snapshot.ownTicks.reset();
    snapshot.loadFailure = EitherFailure(machineFailure, ownFailure);
    snapshot.timesInState = ReadTimesInState(mRoot);
    return snapshot;
}

void EvidenceRecorder::Sample() {
    mRun.samples++;
    ReadPlacements();
    if (std::optional<FrequencyReading> reading = ReadCurrentFrequencies(mRoot)) {
        mRun.clock.frequencySource = reading->source;
        // Processors and samples are pooled in one list: 4 policies over 10 samples leave 40
        // entries, and CoverSpan takes the minimum and mean of them all.
        mFrequencies.insert(mFrequencies.end(), reading->mhz.begin(), reading->mhz.end());
    }
    for (const ThermalReading& zone : ReadThermalZones(mRoot)) {
        auto known = mThermal.find(zone.zone);
        if (known == mThermal.end()) {
            // The first reading fills all three temperatures; later ones only raise the maximum
            // and replace the end. Readings of 50, 62 and 58 leave a maximum of 62 and an end of
            // 58.
            mThermal[zone.zone] = {zone.zone, zone.type, zone.celsius, zone.celsius, zone.celsius, zone.tripCelsius};
            // The map sorts its keys as text, so the order in which zones were first seen is kept
            // separately.
            mZoneOrder.push_back(zone.zone);
            continue;
        }
        known->second.maximumCelsius = std::max(known->second.maximumCelsius, zone.celsius);
        known->second.endCelsius = zone.celsius;
    }
}

// Others' load and steal over the span; why not, when they cannot be had.
void EvidenceRecorder::CoverLoad(const Snapshot& start, const Snapshot& end) {
    const char LOAD_UNREADABLE[] = "others' load could not be read: ";
    if (!start.machine || !end.machine || !start.ownTicks || !end.ownTicks) {
        mRun.unreadable.push_back(LOAD_UNREADABLE + EitherFailure(start.loadFailure, end.loadFailure));
        return;
    }
    // The counters are unsigned, so a sum that did not grow counts as 0 instead of wrapping to a
    // huge number.
    uint64_t own = *end.ownTicks > *start.ownTicks ? *end.ownTicks - *start.ownTicks : 0;
    std::optional<LoadShares> shares = ShareOfOthers(*start.machine, *end.machine, own);
    if (!shares) {
        mRun.unreadable.push_back(LOAD_UNREADABLE + mRoot + "/proc/stat did not advance");
        return;
    }
    mRun.otherLoadPercent = shares->otherPercent;
    mRun.stealPercent = shares->stealPercent;
}

void EvidenceRecorder::CoverWorkerShares(const Snapshot& start, const Snapshot& end) {
    double spanNs = static_cast<double>(end.ns - start.ns);
    long processors = static_cast<long>(UsableCpus().size());
    mRun.usableProcessors = static_cast<int>(processors);
    size_t workers = start.workerRunNs.size();
    // Set only when workers outnumber processors: 8 workers on 4 processors can get 50 percent
    // each.
    if (processors > 0 && workers > static_cast<size_t>(processors)) {
        mRun.fairSharePercent = 100.0 * static_cast<double>(processors) / static_cast<double>(workers);
    }
    for (size_t i = 0; i < start.workerRunNs.size() && i < end.workerRunNs.size(); i++) {
        if (!start.workerRunNs[i] || !end.workerRunNs[i]) {
            mRun.unreadable.push_back("worker " + std::to_string(i) + "'s share could not be read: " +
                                      EitherFailure(start.workerFailures[i], end.workerFailures[i]));
            continue;
        }
        if (spanNs <= 0) continue;
        double ran = static_cast<double>(*end.workerRunNs[i] - *start.workerRunNs[i]);
        // A worker that ran 1.5 s of a 2 s span has a share of 75 percent.
        mRun.workerShares.push_back({static_cast<int>(i), 100.0 * ran / spanNs});
    }
}

void EvidenceRecorder::CoverSpan(const Snapshot& start, const Snapshot& end) {
    mRun.spanSeconds = static_cast<double>(end.ns - start.ns) / 1e9;
    // Must precede the two calls below, which add their reasons to this list.
    mRun.unreadable.clear();
    CoverLoad(start, end);
    CoverWorkerShares(start, end);
    // Policies are paired by position, so the figure is left out if their number changed. The
    // seconds add up over policies: two that each spent 1.5 s below the top give 3, which may
    // exceed the span.
    if (!start.timesInState.empty() && start.timesInState.size() == end.timesInState.size()) {
        double below = 0;
        for (size_t i = 0; i < end.timesInState.size(); i++)
            below += SecondsBelowTop(start.timesInState[i], end.timesInState[i]);
        mRun.clock.secondsBelowTop = below;
    }
    // An empty list has no smallest element to dereference and no count to divide by.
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
    if (auto* processes = dynamic_cast<WorkerProcesses*>(&launcher)) {
        for (int i = 0; i < workers; i++) {
            pid_t pid = processes->ProcessOf(i);
            // Kept even when the pid is not positive, so that positions still match worker
            // numbers; Take then notes the reason.
            mWorkers.push_back(pid);
            if (pid > 0) mFollowed.push_back({"worker " + std::to_string(i), pid, 0, {}, {}});
        }
    } else if (auto* threads = dynamic_cast<WorkerThreads*>(&launcher)) {
        // Threads are not added to mWorkers: their time is already part of this process's ticks,
        // and adding it would count it twice.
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
        // Set by the first reading that succeeds, which may come later than the first sample.
        if (!followed.startCpu) followed.startCpu = reading->processor;
        followed.track.Add(*reading);
    }
}

void EvidenceRecorder::KeepPlacements() {
    for (const Followed& followed : mFollowed) {
        PlacementEvidence placement;
        placement.who = followed.who;
        // mSpans is still 0 in a run that released no workers; its placement is filed under span
        // 1.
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
    // Ends the following, so the same entries are not kept twice.
    mFollowed.clear();
}
