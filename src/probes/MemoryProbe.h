#pragma once
// How fast memory answers, for the memory tests what the processor probe is
// for the processor tests: in a child pinned to one processor, short reads
// of a buffer several times the last-level cache and a short walk of a
// chain of dependent loads spread over it, timed a few times, with the
// medians and the share of the timings' time the child really ran. The
// figures compare one machine's memory before and after a run; they are no
// test result.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct MemoryProbeBuffer {
    size_t bytes;
    std::string source;  // how the size was chosen, for the evidence
};

// Four times the largest cache of processor 0 in sysfs
// (<root>/sys/devices/system/cpu/cpu0/cache/index*/size), rounded up to a
// power of two within 16 to 256 MiB; 64 MiB where sysfs gives no size.
MemoryProbeBuffer ChooseMemoryProbeBuffer(const std::string& root = "");

struct MemoryProbeSettings {
    int repetitions = 5;
    int64_t timingNs = 10000000;      // each read timing and each chain timing
    int64_t deadlineNs = 5000000000;  // the child is stopped after this long
    size_t bufferBytes = 0;           // 0: as ChooseMemoryProbeBuffer() finds
};

struct MemorySpeed {
    int cpu = 0;
    MemoryProbeBuffer buffer = {0, ""};
    // One figure per timing, over the processor time the child ran in it
    // (see SpanTimes): MB/s of 2^20 bytes, as the memory tests count them,
    // and nanoseconds per dependent load.
    std::vector<double> readMBps;
    std::vector<double> nsPerLoad;
    std::optional<double> medianReadMBps;
    std::optional<double> medianNsPerLoad;
    std::optional<double> runSharePercent;  // of the timings' wall time the child ran
    std::string problem;                    // why there are no figures
};

MemorySpeed ProbeMemorySpeed(int cpu, const MemoryProbeSettings& settings = {});
