#pragma once
// The online processors grouped into kinds, and the one line that describes
// them ("4× Cortex-A76 2400 MHz + 4× Cortex-A55 1800 MHz").
//
// Processors are grouped by identity first: name, hybrid kind, highest
// frequency and capacity. Processors of one identity whose measured speeds
// differ by more than the threshold the caller gives then form separate
// speed classes: a virtual machine's processors all look alike, yet a
// neighbour on the host can slow one of them.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sysinfo/CpuList.h"
#include "sysinfo/ProcessorIdentities.h"

struct ProcessorKind {
    // The identity its processors share.
    std::string name;  // "" when unknown
    std::string hybridKind;
    std::optional<int> maxMHz;
    std::optional<int> capacity;

    CpuNumbers cpus;
    // 1 for the fastest class of its identity; a class of processors that
    // were not measured comes after the measured ones.
    int speedClass = 1;
    int speedClasses = 1;         // the classes its identity was split into
    std::optional<double> speed;  // median of its processors' measured speeds
};

// A measured speed per processor, in any unit where more is faster.
using ProcessorSpeeds = std::map<int, double>;

// Kinds of the online processors, fastest first: by measured speed when
// every kind has one, else by capacity, hybrid kind (performance first) and
// highest frequency, as far as every kind has them; else in processor order.
// Speeds of one identity differing by more than `speedClassPercent` of the
// faster split it into speed classes.
std::vector<ProcessorKind> GroupKinds(const ProcessorDescription& description, const ProcessorSpeeds& speeds,
                                      double speedClassPercent);

// "4× Cortex-A76 2400 MHz + 4× Cortex-A55 1800 MHz"; a hybrid part
// "<model>: 8× performance + 16× efficiency"; a split identity
// "1× AMD EPYC (class 1 of 2) + 1× AMD EPYC (class 2 of 2, 80% speed)".
// "" when there are no kinds.
std::string DescribeKinds(const std::vector<ProcessorKind>& kinds);

// A kind as a placement names it, without its measured speed, so that two
// runs of one machine name their kinds alike: "Cortex-A76 2400 MHz",
// "AMD EPYC, class 2 of 2".
std::string KindName(const ProcessorKind& kind);

// The index in `kinds` of the kind that holds `cpu`, or -1.
int KindOf(const std::vector<ProcessorKind>& kinds, int cpu);
