#pragma once
// What a soak holds: its settings, what the machine let the sampler see
// (the cpufreq policies, the thermal zones, the cooling devices, the
// firmware's throttle flags), every run of the test with its figure, and
// every once-a-second sample of the clock, the heat, the cooling, the
// flags and the load. Times are seconds since the soak began. The soak's
// summary (SoakSummary.h) and its file are made from this alone.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sysinfo/CpuList.h"

// A kind of processor as the soak's start found it, fastest first.
struct SoakKind {
    std::string name;  // KindName(): "Cortex-A76 2400 MHz", "AMD EPYC, class 2 of 2"
    CpuNumbers cpus;
};

// A cpufreq policy: the processors it clocks and the range it may choose from.
struct SoakPolicy {
    std::string name;  // "policy4"
    CpuNumbers cpus;
    std::optional<double> minimumMHz;  // cpuinfo_min_freq
    std::optional<double> maximumMHz;  // cpuinfo_max_freq
    std::string governor;
};

struct SoakZone {
    std::string name;  // "thermal_zone0"
    std::string type;  // "cpu-thermal"
    std::optional<double> tripCelsius;  // the lowest trip at which the kernel slows the processors
};

struct SoakCoolingDevice {
    std::string name;  // "cooling_device0"
    std::string type;  // "cpufreq-cpu0", "Processor", "pwm-fan"
    std::optional<int> maximumState;
};

// The "now" bits of a firmware's throttle word (a Raspberry Pi's
// get_throttled); the same conditions seen since boot sit 16 bits higher.
enum ThrottleBit : uint32_t {
    THROTTLE_UNDER_VOLTAGE = 1u << 0,
    THROTTLE_FREQUENCY_CAPPED = 1u << 1,
    THROTTLE_THROTTLED = 1u << 2,
    THROTTLE_SOFT_TEMPERATURE_LIMIT = 1u << 3,
};
const int THROTTLE_SINCE_BOOT_SHIFT = 16;

struct ThrottleBitRow {
    ThrottleBit bit;
    const char* name;  // "under-voltage"
};
// In the order a cause is named: the under-voltage first, as it is what
// makes a board cap or throttle itself.
const std::vector<ThrottleBitRow>& ThrottleBitRows();
// The names of the bits set, in that order.
std::vector<std::string> ThrottleFlagNames(uint32_t bits);

// One second's look at the machine. Lists are aligned with the record's
// policies, zones and cooling devices; an entry is empty where it could not
// be read at that moment.
struct SoakSample {
    double seconds = 0;
    std::vector<std::optional<double>> policyMHz;  // scaling_cur_freq
    // Without cpufreq: the effective clock, measured now and then by a loop
    // of dependent additions on one processor.
    std::optional<double> effectiveMHz;
    std::optional<int> effectiveCpu;
    std::vector<std::optional<double>> zoneCelsius;
    std::vector<std::optional<int>> coolingStates;
    // Per policy, the time_in_state growth since the previous sample:
    // (MHz, seconds) for each frequency that gained time.
    std::vector<std::vector<std::pair<double, double>>> timeInState;
    std::optional<uint32_t> throttleBits;  // the firmware's whole word, as read
    // Shares of the machine's processor time since the previous sample:
    // this program's processes, others', and a hypervisor's steal.
    std::optional<double> ownPercent;
    std::optional<double> otherPercent;
    std::optional<double> stealPercent;
};

// One run of the soak's test: its timed span and its figure, in the unit
// the test's results are shown in.
struct SoakRun {
    int number = 1;
    double startSeconds = 0;  // when the workers were released
    double endSeconds = 0;    // when their span was over
    double value = 0;         // 0: the run delivered nothing
    std::vector<std::string> verdicts;  // of its evidence: "clean", "noisy", ...
};

struct SoakSettings {
    int test = 0;
    std::string testName;
    std::string unit;
    int minutes = 0;
    int durationSeconds = 0;
    int processes = 0;
    std::string cpus;  // --cpus as chosen; "" for every processor
};

struct SoakRecord {
    SoakSettings settings;
    double startedUnixSeconds = 0;  // the wall clock at the soak's second 0
    std::string kindsLine;          // "4× Cortex-A76 2400 MHz + 4× Cortex-A55 1800 MHz"
    std::vector<SoakKind> kinds;
    std::vector<SoakPolicy> policies;
    std::vector<SoakZone> zones;
    std::vector<SoakCoolingDevice> coolingDevices;
    // Where the clock came from: "scaling_cur_freq", "effective clock", or
    // "" when nothing told it.
    std::string clockSource;
    std::string throttleSource;  // the file of the firmware's flags; "" without one
    // What the sampler could not see, once each ("no thermal zone: ...").
    std::vector<std::string> cannotSee;
    std::vector<SoakSample> samples;
    std::vector<SoakRun> runs;
    double plannedSeconds = 0;
    double endedSeconds = 0;
    bool partial = false;  // stopped before its time was up
    // What the sampler cost: its own processor time, and the effective
    // clock's measurements among it.
    double samplerCpuSeconds = 0;
    int effectiveMeasurements = 0;
    double effectiveSeconds = 0;
};
