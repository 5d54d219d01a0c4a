#pragma once
// What the parent process saw of one test run: the others' load and steal
// over the timed span, each worker's share of a processor, where each worker
// ran, the speed check of the processors (or the memory) before and after,
// the clock, the heat, and the departures from the nominal work. A probe the
// machine does not have leaves its part empty; evidence that should be there
// and could not be read is listed with its reason.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sysinfo/CpuList.h"
#include "evidence/Departures.h"

struct WorkerShare {
    int worker;
    double percent;  // processor time during the span / the span's wall time
};

struct ClockEvidence {
    std::optional<double> advertisedMaxMHz;
    std::string frequencySource;  // "scaling_cur_freq", "cpuinfo" or "" (none)
    std::optional<double> minimumMHz;
    std::optional<double> meanMHz;
    std::optional<double> secondsBelowTop;  // time_in_state growth below the top frequency
    std::string governor;
    std::optional<double> effectiveBeforeMHz;
    std::optional<double> effectiveAfterMHz;
};

struct ThermalEvidence {
    std::string zone;
    std::string type;
    double startCelsius;
    double maximumCelsius;
    double endCelsius;
    std::optional<double> tripCelsius;
};

// A processor a worker was seen on, with the kind it belongs to in the
// sequence's kinds (fastest first).
struct PlacedProcessor {
    int cpu = 0;
    int kind = -1;         // -1: not among the kinds (came online later, or no kinds known)
    std::string kindName;  // KindName() of its kind; "" when not known
};

// Where one worker process, worker thread, or this process (for the tests
// that run in it) ran during the span: every processor it was seen on at
// the start, at each sample and at the end, and how often it moved.
struct PlacementEvidence {
    std::string who;                          // "worker 0", "thread 1", "this process"
    int span = 1;                             // the run's coordinated span it belongs to (a test may have several)
    std::vector<PlacedProcessor> processors;  // ascending
    std::optional<int> startCpu;
    std::optional<int> endCpu;
    uint64_t migrations = 0;
    int readings = 0;
};

// What a probe of the speed check measures: the processor probe's speed,
// the memory probe's reads and its dependent loads.
enum class ProbeMeasure { ProcessorSpeed, MemoryRead, MemoryLoad };

// The processor tests are checked with the processor probe, the memory
// tests with the memory probe.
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

// One processor's reading of one measure, beside the sequence's first
// reading of it on that processor.
struct ProbeReading {
    int cpu = 0;
    ProbeMeasure measure = ProbeMeasure::ProcessorSpeed;
    std::optional<double> value;       // Mop/s, MB/s, or ns per load
    std::optional<double> startValue;  // the sequence's first reading
    std::string problem;               // why there is no value
    // Taken just before this run for something else (the check after the
    // previous run, or the sequence's start) rather than for it alone.
    bool shared = false;

    // How much slower than at the start, in percent (negative: faster).
    std::optional<double> SlowerPercent() const;
};

struct SpeedCheckEvidence {
    std::vector<ProbeReading> before;
    std::vector<ProbeReading> after;
};

struct RunEvidence {
    int test = 0;
    int iteration = 1;
    double value = 0;         // what the run added to the test's result
    double spanSeconds = 0;   // the timed span the figures below cover
    bool workerSpan = false;  // the span is the workers' (else the whole run's)
    int samples = 0;          // clock and heat readings taken during the span
    std::optional<double> otherLoadPercent;
    std::optional<double> stealPercent;
    std::vector<WorkerShare> workerShares;
    // What a worker can get when the run has more workers than processors.
    double fairSharePercent = 100;
    // The processors the run's workers may use (0: not known, as in files
    // written before it was recorded).
    int usableProcessors = 0;
    ClockEvidence clock;
    std::vector<ThermalEvidence> thermal;
    std::vector<DepartureNote> departures;
    std::vector<PlacementEvidence> placement;
    SpeedCheckEvidence speedCheck;
    // "others' load could not be read: Too many open files": the load and
    // share readings that are missing, each with its reason.
    std::vector<std::string> unreadable;
    // False for a figure that no speed of the machine moves (the memory
    // there is to allocate): others' load, the clock, placement and the
    // speed check say nothing of it.
    bool speedMovesFigure = true;

    std::optional<double> LowestWorkerShare() const;
};

// A processor test run once more on the processors of one kind alone
// (--per-kind), apart from the record's results.
struct KindRun {
    int kind = 0;          // its kind's index in the sequence's kinds, fastest first
    std::string kindName;  // KindName() of that kind
    CpuNumbers cpus;       // the kind's processors the run was confined to
    int test = 0;
    double value = 0;  // what the run measured, in the record's unit (0: nothing)
    RunEvidence evidence;
};
