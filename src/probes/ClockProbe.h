#pragma once
// The processors' clock as the kernel reports it: cpufreq's current and
// maximum frequency, its time-in-state counters and governor where cpufreq
// exists, else /proc/cpuinfo's "cpu MHz". Every reader takes the root of
// the file tree ("" for the machine's own) and returns nothing for a probe
// the machine does not have.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// "cpu MHz" of every processor in a /proc/cpuinfo text (none on most ARM kernels).
std::vector<double> ParseCpuinfoMHz(const std::string& cpuinfoText);

// A time_in_state text: frequency in kHz -> time spent there, in 10 ms units.
using TimeInState = std::map<uint64_t, uint64_t>;
TimeInState ParseTimeInState(const std::string& timeInStateText);
// Seconds spent below the highest listed frequency between two readings.
double SecondsBelowTop(const TimeInState& before, const TimeInState& after);

struct FrequencyReading {
    std::vector<double> mhz;  // one per cpufreq policy, or per processor from cpuinfo
    std::string source;       // "scaling_cur_freq" or "cpuinfo"
};

std::optional<FrequencyReading> ReadCurrentFrequencies(const std::string& root = "");
// The highest frequency the machine advertises: cpufreq's cpuinfo_max_freq,
// else the highest "cpu MHz".
std::optional<double> ReadAdvertisedMaxMHz(const std::string& root = "");
// Every cpufreq policy's time_in_state, in policy order (empty without cpufreq stats).
std::vector<TimeInState> ReadTimesInState(const std::string& root = "");
// The first policy's scaling_governor ("" without cpufreq).
std::string ReadGovernor(const std::string& root = "");
