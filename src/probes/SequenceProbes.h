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

#include "probes/MemoryProbe.h"
#include "probes/ProcessorSpeedProbe.h"
#include "evidence/MachineProcessors.h"
#include "evidence/RunEvidence.h"
#include "sysinfo/ProcessorKinds.h"

// The probes a sequence runs; tests stand in for them.
struct SpeedProbes {
    std::function<ProcessorSpeed(int cpu)> processor;
    std::function<MemorySpeed(int cpu)> memory;
};
// ProbeProcessorSpeed and ProbeMemorySpeed with their default settings.
SpeedProbes LiveSpeedProbes();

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
