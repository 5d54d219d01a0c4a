#pragma once
// The processor probes of one test sequence. At its start: the machine's
// processors read, each one this process may use probed once (pinned, one
// after another), and grouped into kinds by identity and measured speed.
// Around each run: the speed check, the processor probe (for the processor
// tests) or the memory probe (for the memory tests) on the processors the
// run uses, each reading set beside the sequence's first reading of that
// processor. Every probe runs in a pinned child while no worker runs.
//
// A reading taken just after one run stands for the one just before the
// next, as nothing but the sequence's bookkeeping comes between them: one
// probe between two runs instead of two. The memory probe reads the memory
// from the first processor of each identity a run uses (speed classes of
// one identity count once): the memory is shared, and what differs between
// processors is the path of their cluster.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "evidence/MemoryProbe.h"
#include "evidence/ProcessorSpeedProbe.h"
#include "evidence/RunEvidence.h"
#include "sysinfo/ProcessorKinds.h"

enum class ProbeKind { Processor, Memory };

// How each measure of the probes reads, for the evidence and the reasons.
struct ProbeMeasureRow {
    ProbeMeasure measure;
    const char* key;     // its name in the evidence file: "processor_speed"
    const char* unit;    // "Mop/s"
    bool lowerIsFaster;  // ns per load
    const char* doing;   // "ran", "read memory", "followed dependent loads": "processor 1 ran 18% slower"
};
const ProbeMeasureRow& MeasureRow(ProbeMeasure measure);

// The probes a sequence runs; tests stand in for them.
struct SpeedProbes {
    std::function<ProcessorSpeed(int cpu)> processor;
    std::function<MemorySpeed(int cpu)> memory;
};
// ProbeProcessorSpeed and ProbeMemorySpeed with their default settings.
SpeedProbes LiveSpeedProbes();

// The machine's processors as the sequence's start found them.
struct MachineProcessors {
    ProcessorDescription description;
    std::vector<ProcessorSpeed> speeds;  // the first probe of each processor probed
    std::vector<ProcessorKind> kinds;    // fastest first
    int64_t probeNs = 0;                 // what probing them all took

    // "4× Cortex-A76 2400 MHz + 4× Cortex-A55 1800 MHz"; "" before any start.
    std::string Line() const;
    // The processor as a placement names it; kind -1 and no name outside the kinds.
    PlacedProcessor Place(int cpu) const;
};

class SequenceProbes {
public:
    explicit SequenceProbes(SpeedProbes probes = LiveSpeedProbes(), ProcessorSources sources = LiveProcessorSources());

    // The processors to probe at a start, when this process has narrowed
    // its own (--cpus) after reading what it may use; else the ones it may
    // use at the start.
    void ProbeAtStart(const CpuNumbers& cpus) { mStartCpus = cpus; }

    // A new sequence: the machine read and probed, and the next readings
    // compared with these first ones.
    void StartSequence();
    const MachineProcessors& Machine() const { return mMachine; }

    // The speed check's readings of a run on `cpus`, just before and just
    // after it.
    std::vector<ProbeReading> Before(ProbeKind kind, const CpuNumbers& cpus);
    std::vector<ProbeReading> After(ProbeKind kind, const CpuNumbers& cpus);

    // What the probes of the speed check have cost since the start: runs of
    // a probe and their wall time.
    int ProbesRun() const { return mProbesRun; }
    int64_t ProbeNs() const { return mProbeNs; }

private:
    CpuNumbers ProbedCpus(ProbeKind kind, const CpuNumbers& cpus) const;
    std::vector<ProbeReading> Probe(ProbeKind kind, const CpuNumbers& cpus);
    std::vector<ProbeReading> ReadingsOf(ProbeKind kind, int cpu);
    void SetBeside(std::vector<ProbeReading>& readings);

    struct LastReadings {
        ProbeKind kind;
        int64_t takenNs;
        std::vector<ProbeReading> readings;
    };

    SpeedProbes mProbes;
    ProcessorSources mSources;
    std::optional<CpuNumbers> mStartCpus;
    MachineProcessors mMachine;
    std::vector<ProbeReading> mFirst;  // each processor's first reading of each measure
    std::optional<LastReadings> mLast;
    int mProbesRun = 0;
    int64_t mProbeNs = 0;
};
