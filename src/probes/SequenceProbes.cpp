/*
 * Keeps the speed readings of one test sequence and decides when a new probe is needed.
 * StartSequence clears the state, probes the processors, groups them into kinds and records the
 * first readings; each run is then enclosed by Before and After. After probes every time and
 * leaves its readings in mLast, which Before hands out again when they are recent, of the same
 * kind and cover the run's processors. Readings pass through SetBeside, which ties them to the
 * first figure kept in mFirst.
 */
#include "probes/SequenceProbes.h"

#include <algorithm>
#include <utility>

#include "evidence/Verdicts.h"
#include "timing/PerformanceTimer.h"

namespace {

// Between two runs of a sequence only its bookkeeping and the status
// display run, a few milliseconds; a reading older than this was taken
// before something else (a wait, a key) and stands for nothing.
const int64_t SHARED_READING_NS = 1000000000;

ProbeReading SpeedReading(const ProcessorSpeed& speed) {
    ProbeReading reading;
    reading.cpu = speed.cpu;
    reading.measure = ProbeMeasure::ProcessorSpeed;
    reading.value = speed.medianMops;
    reading.problem = speed.problem;
    return reading;
}

std::vector<ProbeReading> MemoryReadings(const MemorySpeed& speed) {
    ProbeReading read;
    read.cpu = speed.cpu;
    read.measure = ProbeMeasure::MemoryRead;
    read.value = speed.medianReadMBps;
    read.problem = speed.problem;
    // One memory probe yields two measures. The copy carries the processor and the problem over,
    // so a failed probe shows in both readings.
    ProbeReading load = read;
    load.measure = ProbeMeasure::MemoryLoad;
    load.value = speed.medianNsPerLoad;
    return {read, load};
}

// A kind's name without its speed class: speed classes of one identity
// share their memory path.
std::string IdentityName(const ProcessorKind& kind) {
    ProcessorKind identity = kind;
    identity.speedClasses = 1;
    return KindName(identity);
}

// Asks only whether the processor was probed: a reading that holds a problem and no figure counts
// too, so Before reuses it as well.
bool HasReadingOf(const std::vector<ProbeReading>& readings, int cpu) {
    return std::any_of(readings.begin(), readings.end(), [cpu](const ProbeReading& r) { return r.cpu == cpu; });
}

}  // namespace

SpeedProbes LiveSpeedProbes() {
    return {[](int cpu) { return ProbeProcessorSpeed(cpu); }, [](int cpu) { return ProbeMemorySpeed(cpu); }};
}

SequenceProbes::SequenceProbes(SpeedProbes probes, ProcessorSources sources)
    : mProbes(std::move(probes)), mSources(std::move(sources)) {}

void SequenceProbes::StartSequence() {
    mMachine = MachineProcessors();
    mFirst.clear();
    mLast.reset();
    mProbesRun = 0;
    mProbeNs = 0;
    mMachine.description = ReadProcessors(mSources);
    ProcessorSets sets = mMachine.description.Sets();
    int64_t start = getTimeNSec();
    for (int cpu : mStartCpus.value_or(sets.allowed)) {
        // A processor asked for or allowed but not online is passed over, so it gets no speed at
        // all.
        if (ContainsCpu(sets.online, cpu)) mMachine.speeds.push_back(mProbes.processor(cpu));
    }
    // The cost of the start is kept here, apart from mProbeNs and mProbesRun, which count only
    // what Probe() runs.
    mMachine.probeNs = getTimeNSec() - start;
    mMachine.kinds =
        GroupKinds(mMachine.description, MedianSpeeds(mMachine.speeds), VERDICT_THRESHOLDS.speedClassPercent);
    std::vector<ProbeReading> readings;
    for (const ProcessorSpeed& speed : mMachine.speeds) readings.push_back(SpeedReading(speed));
    // Must come before the readings are stored in mLast, so that those handed out again already
    // carry their start value.
    SetBeside(readings);
    // Lets the first processor run of the sequence use the readings of the start in place of a
    // probe of its own.
    mLast = LastReadings{ProbeKind::Processor, getTimeNSec(), readings};
}

CpuNumbers SequenceProbes::ProbedCpus(ProbeKind kind, const CpuNumbers& cpus) const {
    if (kind == ProbeKind::Processor) return cpus;
    CpuNumbers firstOfEachIdentity;
    std::vector<std::string> identitiesSeen;
    for (int cpu : cpus) {
        int index = KindOf(mMachine.kinds, cpu);
        // Processors that belong to no kind share the empty identity, so one of them stands for
        // all. With 0 to 3 of one identity and 4 to 7 of another, a memory run on all eight probes
        // 0 and 4.
        std::string identity = index < 0 ? "" : IdentityName(mMachine.kinds[index]);
        if (std::find(identitiesSeen.begin(), identitiesSeen.end(), identity) != identitiesSeen.end()) continue;
        identitiesSeen.push_back(identity);
        firstOfEachIdentity.push_back(cpu);
    }
    return firstOfEachIdentity;
}

std::vector<ProbeReading> SequenceProbes::ReadingsOf(ProbeKind kind, int cpu) {
    if (kind == ProbeKind::Processor) return {SpeedReading(mProbes.processor(cpu))};
    return MemoryReadings(mProbes.memory(cpu));
}

void SequenceProbes::SetBeside(std::vector<ProbeReading>& readings) {
    for (ProbeReading& reading : readings) {
        auto first = std::find_if(mFirst.begin(), mFirst.end(), [&reading](const ProbeReading& known) {
            return known.cpu == reading.cpu && known.measure == reading.measure;
        });
        if (first != mFirst.end()) {
            // The start value may belong to a reading taken before any run or just before the
            // first run that used this processor.
            reading.startValue = first->value;
        } else if (reading.value) {
            // The first reading that gave a figure is the one later ones are set beside.
            reading.startValue = reading.value;
            mFirst.push_back(reading);
        }
    }
}

std::vector<ProbeReading> SequenceProbes::Probe(ProbeKind kind, const CpuNumbers& cpus) {
    std::vector<ProbeReading> readings;
    int64_t start = getTimeNSec();
    for (int cpu : ProbedCpus(kind, cpus)) {
        for (const ProbeReading& reading : ReadingsOf(kind, cpu)) readings.push_back(reading);
        // Counts one probe for each processor, though a memory probe yields two readings.
        mProbesRun++;
    }
    mProbeNs += getTimeNSec() - start;
    SetBeside(readings);
    return readings;
}

std::vector<ProbeReading> SequenceProbes::Before(ProbeKind kind, const CpuNumbers& cpus) {
    CpuNumbers probed = ProbedCpus(kind, cpus);
    // The readings are shared as a whole or not at all. After a run on 0, 1 and 2, a run on 1
    // reuses its reading, while a run on 2 and 3 probes both again because 3 has none. mLast is
    // tested first, as the other conditions look into it.
    bool shared =
        mLast && mLast->kind == kind && getTimeNSec() - mLast->takenNs < SHARED_READING_NS &&
        std::all_of(probed.begin(), probed.end(), [this](int cpu) { return HasReadingOf(mLast->readings, cpu); });
    if (!shared) return Probe(kind, cpus);
    std::vector<ProbeReading> readings;
    for (const ProbeReading& reading : mLast->readings) {
        // The last run may have used more processors than this one does.
        if (!ContainsCpu(probed, reading.cpu)) continue;
        readings.push_back(reading);
        // Only the copy is marked; the reading in mLast stays as it was taken.
        readings.back().shared = true;
    }
    return readings;
}

std::vector<ProbeReading> SequenceProbes::After(ProbeKind kind, const CpuNumbers& cpus) {
    std::vector<ProbeReading> readings = Probe(kind, cpus);
    // The age counts from the end of the probe, so a long probe does not make its own readings
    // stale.
    mLast = LastReadings{kind, getTimeNSec(), readings};
    return readings;
}
