#pragma once
// A made-up board for the soak's sampler: a sysfs and procfs tree in a
// scratch directory whose clock, temperature, cooling, firmware flags and
// processor times a test sets second by second on a schedule, and a soak
// over it: the real sampler reads the tree once a second and runs of a
// chosen length get the figure the schedule gives them.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "evidence/SoakRecord.h"
#include "probes/SoakSampler.h"
#include "support/ScratchDirectory.h"
#include "sysinfo/CpuList.h"

namespace soak {

// The board at one moment.
struct Moment {
    std::vector<double> policyMHz;  // one per policy of the board
    double celsius = 50;
    int coolingState = 0;
    uint32_t throttled = 0;
    double ownPercent = 100;    // of the machine, to this program
    double otherPercent = 0;    // to others
    double stealPercent = 0;    // to the hypervisor
};

struct Policy {
    CpuNumbers cpus;
    double minimumMHz;
    double maximumMHz;
};

struct BoardParts {
    std::vector<Policy> policies;
    bool thermalZone = true;   // one zone, "cpu-thermal", with a passive trip
    double tripCelsius = 80;
    bool coolingDevice = true;  // "cpufreq-cpu0", states 0 to 4
    bool firmwareFlags = false;  // a Raspberry Pi's get_throttled
    int processors = 4;
};

class Board {
public:
    Board(const std::string& root, BoardParts parts) : mRoot(root), mParts(std::move(parts)) {
        namespace fs = std::filesystem;
        for (size_t p = 0; p < mParts.policies.size(); p++) {
            std::string folder = PolicyFolder(p);
            fs::create_directories(folder + "/stats");
            std::string cpus;
            for (int cpu : mParts.policies[p].cpus) cpus += (cpus.empty() ? "" : " ") + std::to_string(cpu);
            WriteFileText(folder + "/related_cpus", cpus + "\n");
            WriteFileText(folder + "/cpuinfo_min_freq", KHz(mParts.policies[p].minimumMHz));
            WriteFileText(folder + "/cpuinfo_max_freq", KHz(mParts.policies[p].maximumMHz));
            WriteFileText(folder + "/scaling_governor", "schedutil\n");
        }
        if (mParts.thermalZone) {
            std::string zone = root + "/sys/class/thermal/thermal_zone0";
            fs::create_directories(zone);
            WriteFileText(zone + "/type", "cpu-thermal\n");
            WriteFileText(zone + "/trip_point_0_type", "passive\n");
            WriteFileText(zone + "/trip_point_0_temp", std::to_string(std::lround(mParts.tripCelsius * 1000)) + "\n");
        }
        if (mParts.coolingDevice) {
            std::string device = root + "/sys/class/thermal/cooling_device0";
            fs::create_directories(device);
            WriteFileText(device + "/type", "cpufreq-cpu0\n");
            WriteFileText(device + "/max_state", "4\n");
        }
        if (mParts.firmwareFlags) fs::create_directories(root + "/sys/devices/platform/soc/soc:firmware");
        fs::create_directories(root + "/proc/self");
    }

    // The board at `moment`; the processor times grow by the second just
    // past, shared out as `past` says.
    void Show(const Moment& moment, const Moment& past) {
        for (size_t p = 0; p < mParts.policies.size() && p < moment.policyMHz.size(); p++) {
            WriteFileText(PolicyFolder(p) + "/scaling_cur_freq", KHz(moment.policyMHz[p]));
            mTimeInState.resize(mParts.policies.size());
            mTimeInState[p][std::lround(past.policyMHz[p] * 1000)] += 100;
            std::string states;
            for (const auto& [kHz, time] : mTimeInState[p]) states += std::to_string(kHz) + " " + std::to_string(time) + "\n";
            WriteFileText(PolicyFolder(p) + "/stats/time_in_state", states);
        }
        if (mParts.thermalZone) {
            WriteFileText(mRoot + "/sys/class/thermal/thermal_zone0/temp", std::to_string(std::lround(moment.celsius * 1000)) + "\n");
        }
        if (mParts.coolingDevice) {
            WriteFileText(mRoot + "/sys/class/thermal/cooling_device0/cur_state", std::to_string(moment.coolingState) + "\n");
        }
        if (mParts.firmwareFlags) {
            char word[32];
            std::snprintf(word, sizeof word, "0x%x\n", moment.throttled);
            WriteFileText(mRoot + "/sys/devices/platform/soc/soc:firmware/get_throttled", word);
        }
        // A second of every processor's time, in ticks of 1/100 s.
        double second = 100.0 * mParts.processors;
        mOwn += past.ownPercent / 100 * second;
        mOthers += past.otherPercent / 100 * second;
        mSteal += past.stealPercent / 100 * second;
        mIdle += (100 - past.ownPercent - past.otherPercent - past.stealPercent) / 100 * second;
        long busy = std::lround(mOwn + mOthers);
        WriteFileText(mRoot + "/proc/stat", "cpu  " + std::to_string(busy) + " 0 0 " + std::to_string(std::lround(mIdle)) +
                                                " 0 0 0 " + std::to_string(std::lround(mSteal)) + " 0 0\n");
        WriteFileText(mRoot + "/proc/self/stat",
                      "4242 (ombrix) R 1 4242 4242 0 -1 0 0 0 0 0 " + std::to_string(std::lround(mOwn)) + " 0 0 0 20 0\n");
    }

private:
    std::string PolicyFolder(size_t p) const {
        return mRoot + "/sys/devices/system/cpu/cpufreq/policy" + std::to_string(mParts.policies[p].cpus.front());
    }
    static std::string KHz(double mhz) { return std::to_string(std::lround(mhz * 1000)) + "\n"; }

    std::string mRoot;
    BoardParts mParts;
    std::vector<std::map<long, long>> mTimeInState;
    double mOwn = 0, mOthers = 0, mSteal = 0, mIdle = 0;
};

using Schedule = std::function<Moment(double seconds)>;
// How fast the test runs at a moment, as a share of its fastest.
using Speed = std::function<double(const Moment&)>;

// The figure follows the clock of the first policy and this program's share.
inline double ClockAndShare(const Moment& moment, double topMHz) {
    return moment.policyMHz.front() / topMHz * moment.ownPercent / 100;
}

// A soak of `seconds` over the board: the sampler reads it every second
// after the schedule set it; runs of `runSeconds` with `gapSeconds` between
// them, each with the figure 1000 × the mean speed over its span.
inline SoakRecord Soak(const std::string& root, Board& board, const Schedule& schedule, const Speed& speed,
                       double seconds, std::vector<SoakKind> kinds = {}, double runSeconds = 6, double gapSeconds = 1.5) {
    SoakRecord record;
    record.settings.testName = "Extended Instructions (NEON)";
    record.settings.unit = "Million Matrices/s";
    record.kinds = std::move(kinds);
    record.plannedSeconds = seconds;
    SoakSamplerSources sources;
    sources.root = root;
    SoakSampler sampler(sources);
    for (int t = 0; t <= static_cast<int>(seconds); t++) {
        board.Show(schedule(t), schedule(t - 0.5));
        if (t == 0) sampler.Discover(record);
        record.samples.push_back(sampler.Take(t));
    }
    int number = 1;
    for (double start = gapSeconds; start + runSeconds <= seconds; start += runSeconds + gapSeconds) {
        double total = 0;
        const int steps = 60;
        for (int i = 0; i < steps; i++) total += speed(schedule(start + runSeconds * (i + 0.5) / steps));
        record.runs.push_back({number++, start, start + runSeconds, 1000 * total / steps, {"clean"}});
    }
    record.endedSeconds = seconds;
    return record;
}

}  // namespace soak
