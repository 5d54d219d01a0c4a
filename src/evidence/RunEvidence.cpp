/*
 * Looks up how each probe measure reads, and derives a slow-down and a lowest worker share from a
 * run's evidence.
 */
#include "evidence/RunEvidence.h"

namespace {

// clang-format off
const ProbeMeasureRow PROBE_MEASURES[] = {
    {ProbeMeasure::ProcessorSpeed, "processor_speed", "Mop/s", false, "ran"},
    {ProbeMeasure::MemoryRead,     "memory_read",     "MB/s",  false, "read memory"},
    {ProbeMeasure::MemoryLoad,     "memory_load",     "ns",    true,  "followed dependent loads"},
};
// clang-format on

}  // namespace

const ProbeMeasureRow& MeasureRow(ProbeMeasure measure) {
    for (const ProbeMeasureRow& row : PROBE_MEASURES) {
        if (row.measure == measure) return row;
    }
    return PROBE_MEASURES[0];
}

std::optional<double> ProbeReading::SlowerPercent() const {
    // A missing or non-positive reading gives no figure, which also keeps the division below
    // defined.
    if (!value || !startValue || *value <= 0 || *startValue <= 0) return std::nullopt;
    double larger = (*value - *startValue) / *startValue * 100;
    // Speed 1000 to 820 gives larger = -18, returned as 18; a latency of 100 to 118 ns gives 18
    // directly.
    return MeasureRow(measure).lowerIsFaster ? larger : 0 - larger;
}

std::optional<double> RunEvidence::LowestWorkerShare() const {
    std::optional<double> lowest;
    for (const WorkerShare& share : workerShares) {
        if (!lowest || share.percent < *lowest) lowest = share.percent;
    }
    return lowest;
}
