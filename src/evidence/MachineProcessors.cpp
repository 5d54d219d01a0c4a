/*
 * Describes the machine's processor kinds and finds a processor's kind, leaving the name unset
 * when the index is negative.
 */
#include "evidence/MachineProcessors.h"

std::string MachineProcessors::Line() const { return DescribeKinds(kinds); }

PlacedProcessor MachineProcessors::Place(int cpu) const {
    PlacedProcessor placed;
    placed.cpu = cpu;
    placed.kind = KindOf(kinds, cpu);
    if (placed.kind >= 0) placed.kindName = KindName(kinds[placed.kind]);
    return placed;
}
