#pragma once
// How fast each processor runs the kind of code the processor tests time:
// a few short timings, in a child pinned to the processor, of a loop built
// like theirs (integer and floating-point steps on local variables, each
// step needing the one before, ending by their clock), and the median of
// the timings. Each timing counts the processor time the child ran in it
// (see SpanTimes), so another process that shared the processor for a
// moment does not make it look slow, while a processor that runs slower (a
// lowered clock, a busy neighbour on the host) does. The figure is
// relative: it compares processors of one machine, and one processor before
// and after a run; it is no test result.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "evidence/MachineProcessors.h"
#include "sysinfo/CpuList.h"
#include "sysinfo/ProcessorKinds.h"

struct SpeedProbeSettings {
    int repetitions = 5;
    int64_t timingNs = 10000000;      // each timing; a first one of half this length warms up
    int64_t deadlineNs = 2000000000;  // the child is stopped after this long
};

ProcessorSpeed ProbeProcessorSpeed(int cpu, const SpeedProbeSettings& settings = {});

// One processor after another, never two at once: processors that share a
// core or a cache would slow each other.
std::vector<ProcessorSpeed> ProbeProcessorSpeeds(const CpuNumbers& cpus, const SpeedProbeSettings& settings = {});

// The medians, for grouping processors into kinds.
ProcessorSpeeds MedianSpeeds(const std::vector<ProcessorSpeed>& speeds);
