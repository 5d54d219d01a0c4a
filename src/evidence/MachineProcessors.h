#pragma once
// The machine's processors as a sequence's start found them: each one's
// identity, the speed its probe measured, and the kinds they were grouped
// into.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "evidence/RunEvidence.h"
#include "sysinfo/ProcessorIdentities.h"
#include "sysinfo/ProcessorKinds.h"

// One processor's speed probe: a few timings of a loop built like the
// processor tests', and their median.
struct ProcessorSpeed {
    int cpu = 0;
    std::vector<double> timingsMops;  // million operations a second of its run time, one per timing
    std::optional<double> medianMops;
    std::optional<double> runSharePercent;  // of the timings' wall time
    std::string problem;                    // why there is no figure
};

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
