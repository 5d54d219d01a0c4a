#include "probes/MemoryProbe.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "statistics/Descriptive.h"
#include "probes/PinnedChild.h"
#include "memory/MemoryKernels.h"
#include "sysinfo/KernelText.h"
#include "timing/PerformanceTimer.h"

namespace {

const size_t MIB = 1048576;
const size_t CACHE_MULTIPLE = 4;
const size_t SMALLEST_BUFFER = 16 * MIB;
const size_t LARGEST_BUFFER = 256 * MIB;
const size_t FIXED_BUFFER = 64 * MIB;
// One link of the chain per cache line, so that every load is a new line.
const size_t LINE_BYTES = 64;
const size_t LOADS_PER_CALL = 4096;
// A full cycle over any power-of-two count of lines: the multiplier is 1
// more than a multiple of 4 and the increment is odd.
const uint64_t CHAIN_MULTIPLIER = 1664525;
const uint64_t CHAIN_INCREMENT = 1013904223;

// "32K", "1024K", "8M" as the kernel writes cache sizes.
std::optional<size_t> CacheBytes(const std::string& text) {
    std::string word = TrimmedText(text);
    size_t unit = 1;
    if (!word.empty() && (word.back() == 'K' || word.back() == 'M')) {
        unit = word.back() == 'K' ? 1024 : MIB;
        word.pop_back();
    }
    std::optional<long> count = WholeNumberText(word);
    if (!count || *count == 0) return std::nullopt;
    return static_cast<size_t>(*count) * unit;
}

// The chain's arithmetic needs a power-of-two count of lines.
size_t PowerOfTwoAtLeast(size_t bytes) {
    size_t power = LINE_BYTES;
    while (power < bytes && power <= SIZE_MAX / 2) power *= 2;
    return power;
}

// Every line of the buffer links to the next of one cycle through them
// all; writing the links also gives the buffer its pages before any timing.
void LinkChain(char* buffer, size_t bytes) {
    uint64_t lines = bytes / LINE_BYTES;
    for (uint64_t line = 0; line < lines; line++) {
        uint64_t next = (line * CHAIN_MULTIPLIER + CHAIN_INCREMENT) & (lines - 1);
        *reinterpret_cast<char**>(buffer + line * LINE_BYTES) = buffer + next * LINE_BYTES;
    }
}

// Whole passes over the buffer until the timing is over: MB/s of the
// child's run time.
double TimeReads(const char* buffer, size_t bytes, int64_t timingNs, SpanTimes& all) {
    int64_t passes = 0;
    SpanClock clock;
    int64_t end = getTimeNSec() + timingNs;
    do {
        tests_memASM_read_block(buffer, bytes / 4);
        passes++;
    } while (getTimeNSec() < end);
    SpanTimes span = clock.Elapsed();
    all += span;
    return static_cast<double>(passes) * static_cast<double>(bytes) / MIB / (std::max<int64_t>(span.runNs, 1) / 1e9);
}

// Links followed from `at` until the timing is over: nanoseconds of the
// child's run time per load.
double TimeLoads(void*& at, int64_t timingNs, SpanTimes& all) {
    int64_t calls = 0;
    SpanClock clock;
    int64_t end = getTimeNSec() + timingNs;
    do {
        at = tests_memASM_latency(at, LOADS_PER_CALL);
        calls++;
    } while (getTimeNSec() < end);
    SpanTimes span = clock.Elapsed();
    all += span;
    return static_cast<double>(span.runNs) / static_cast<double>(calls * LOADS_PER_CALL);
}

// The child's work: the read figures, the load figures, then the share of
// their time the child ran; nothing when the buffer cannot be had.
std::vector<double> TimeMemory(size_t bytes, const MemoryProbeSettings& settings) {
    char* buffer = static_cast<char*>(std::aligned_alloc(LINE_BYTES, bytes));
    if (buffer == nullptr) return {};
    LinkChain(buffer, bytes);
    tests_memASM_read_block(buffer, bytes / 4);
    SpanTimes all;
    std::vector<double> reads, loads;
    void* at = buffer;
    for (int i = 0; i < settings.repetitions; i++) {
        reads.push_back(TimeReads(buffer, bytes, settings.timingNs, all));
        loads.push_back(TimeLoads(at, settings.timingNs, all));
    }
    reads.insert(reads.end(), loads.begin(), loads.end());
    reads.push_back(all.SharePercent());
    m_out << at;
    std::free(buffer);
    return reads;
}

}  // namespace

MemoryProbeBuffer ChooseMemoryProbeBuffer(const std::string& root) {
    std::string directory = root + "/sys/devices/system/cpu/cpu0/cache";
    std::optional<size_t> largest;
    std::string unreadable;
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (entries->path().filename().string().rfind("index", 0) != 0) continue;
        std::string path = entries->path().string() + "/size";
        std::optional<std::string> text = ReadKernelText(path);
        if (!text) continue;
        std::optional<size_t> bytes = CacheBytes(*text);
        if (!bytes) unreadable += "; " + path + ": '" + TrimmedText(*text) + "' is not a size";
        if (bytes && (!largest || *bytes > *largest)) largest = bytes;
    }
    if (!largest) {
        return {FIXED_BUFFER,
                "fixed " + std::to_string(FIXED_BUFFER / MIB) + " MiB: no cache size in " + directory + unreadable};
    }
    size_t bytes = std::min(std::max(PowerOfTwoAtLeast(*largest * CACHE_MULTIPLE), SMALLEST_BUFFER), LARGEST_BUFFER);
    return {bytes, std::to_string(bytes / MIB) + " MiB: at least " + std::to_string(CACHE_MULTIPLE) +
                       " times the largest cache, " + std::to_string(*largest / 1024) + " KiB" + unreadable};
}

MemorySpeed ProbeMemorySpeed(int cpu, const MemoryProbeSettings& settings) {
    MemorySpeed speed;
    speed.cpu = cpu;
    speed.buffer =
        settings.bufferBytes > 0 ? MemoryProbeBuffer{settings.bufferBytes, "as asked"} : ChooseMemoryProbeBuffer();
    size_t bytes = PowerOfTwoAtLeast(speed.buffer.bytes);
    speed.buffer.bytes = bytes;
    ChildFigures answer = RunPinnedChild(
        cpu, [&]() { return TimeMemory(bytes, settings); }, settings.deadlineNs);
    speed.problem = answer.problem;
    size_t timings = static_cast<size_t>(settings.repetitions);
    if (speed.problem.empty() && answer.figures.size() != 2 * timings + 1) {
        speed.problem = "the probe on processor " + std::to_string(cpu) + " could not allocate its buffer of " +
                        std::to_string(bytes / 1024) + " KiB";
    }
    if (!speed.problem.empty()) return speed;
    speed.readMBps.assign(answer.figures.begin(), answer.figures.begin() + timings);
    speed.nsPerLoad.assign(answer.figures.begin() + timings, answer.figures.end() - 1);
    speed.runSharePercent = answer.figures.back();
    speed.medianReadMBps = Median(speed.readMBps);
    speed.medianNsPerLoad = Median(speed.nsPerLoad);
    return speed;
}
