/*
 * Reads processor clock data from the Linux cpufreq folders and from /proc/cpuinfo. Each reader
 * puts root in front of the system paths, so another directory tree can take the place of the real
 * one. The two frequency readers try the cpufreq policies first and turn to cpuinfo only if no
 * policy gave a number. Data that is absent comes back as an empty optional, list or string, not
 * as an error.
 */
#include "probes/ClockProbe.h"

#include <glob.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "probes/SystemFile.h"

namespace {

// Text that does not start with a number gives no value; whatever follows the number, such as the
// newline, is ignored.
std::optional<double> ReadNumber(const std::string& path) {
    std::istringstream in(ReadSystemFile(path));
    double value = 0;
    if (in >> value) return value;
    return std::nullopt;
}

// The cpufreq policy folders in numeric order (policy10 after policy2).
std::vector<std::string> PolicyFolders(const std::string& root) {
    std::vector<std::string> folders;
    glob_t found;
    std::string pattern = root + "/sys/devices/system/cpu/cpufreq/policy*";
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
        // The paths belong to the glob result, so they are copied before globfree.
        for (size_t i = 0; i < found.gl_pathc; i++) folders.push_back(found.gl_pathv[i]);
    }
    globfree(&found);
    // Searches from the end, so a "policy" earlier in root does no harm; 6 is the length of the
    // word, and ".../policy10" gives 10.
    auto number = [](const std::string& folder) { return std::atoi(folder.c_str() + folder.rfind("policy") + 6); };
    std::sort(folders.begin(), folders.end(),
              [&](const std::string& a, const std::string& b) { return number(a) < number(b); });
    return folders;
}

}  // namespace

std::vector<double> ParseCpuinfoMHz(const std::string& cpuinfoText) {
    std::vector<double> mhz;
    std::istringstream lines(cpuinfoText);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, 7, "cpu MHz") != 0) continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        try {
            // std::stod throws if no number follows the colon. Such a line is skipped, so a
            // position in the list need not be the processor's number.
            mhz.push_back(std::stod(line.substr(colon + 1)));
        } catch (const std::exception&) {}
    }
    return mhz;
}

// Reads pairs of frequency and time up to the first text that does not fit, keeping the pairs
// before it. A repeated frequency keeps its last time.
TimeInState ParseTimeInState(const std::string& timeInStateText) {
    TimeInState states;
    std::istringstream lines(timeInStateText);
    uint64_t kHz = 0, time = 0;
    while (lines >> kHz >> time) states[kHz] = time;
    return states;
}

// The times count units of 10 ms. If 1000000 kHz grows from 500 to 800 while the top, 2000000 kHz,
// grows too, only the 300 count, giving 3 seconds.
double SecondsBelowTop(const TimeInState& before, const TimeInState& after) {
    if (after.empty()) return 0;
    uint64_t top = after.rbegin()->first;
    double grown = 0;
    for (const auto& [kHz, time] : after) {
        if (kHz == top) continue;
        auto earlier = before.find(kHz);
        // A frequency missing from the earlier reading counts from 0.
        uint64_t was = earlier == before.end() ? 0 : earlier->second;
        // The times are unsigned, so subtracting from a counter that fell would wrap to a huge
        // number.
        if (time > was) grown += static_cast<double>(time - was);
    }
    return grown / 100.0;
}

std::optional<FrequencyReading> ReadCurrentFrequencies(const std::string& root) {
    FrequencyReading reading;
    for (const std::string& policy : PolicyFolders(root)) {
        std::optional<double> kHz = ReadNumber(policy + "/scaling_cur_freq");
        if (kHz) reading.mhz.push_back(*kHz / 1000.0);
    }
    reading.source = "scaling_cur_freq";
    // The source tells the caller which kind of list it got: one value per readable policy, or one
    // per usable cpuinfo line.
    if (reading.mhz.empty()) {
        reading.mhz = ParseCpuinfoMHz(ReadSystemFile(root + "/proc/cpuinfo"));
        reading.source = "cpuinfo";
    }
    if (reading.mhz.empty()) return std::nullopt;
    return reading;
}

std::optional<double> ReadAdvertisedMaxMHz(const std::string& root) {
    std::optional<double> highest;
    for (const std::string& policy : PolicyFolders(root)) {
        std::optional<double> kHz = ReadNumber(policy + "/cpuinfo_max_freq");
        // Policies can differ in their limits: 1800000 and 2400000 kHz give 2400.
        if (kHz && (!highest || *kHz / 1000.0 > *highest)) highest = *kHz / 1000.0;
    }
    if (highest) return highest;
    std::vector<double> mhz = ParseCpuinfoMHz(ReadSystemFile(root + "/proc/cpuinfo"));
    if (mhz.empty()) return std::nullopt;
    return *std::max_element(mhz.begin(), mhz.end());
}

std::vector<TimeInState> ReadTimesInState(const std::string& root) {
    std::vector<TimeInState> times;
    for (const std::string& policy : PolicyFolders(root)) {
        TimeInState states = ParseTimeInState(ReadSystemFile(policy + "/stats/time_in_state"));
        // Policies without statistics are left out, so an index here is not a policy number.
        if (!states.empty()) times.push_back(states);
    }
    return times;
}

std::string ReadGovernor(const std::string& root) {
    for (const std::string& policy : PolicyFolders(root)) {
        std::istringstream in(ReadSystemFile(policy + "/scaling_governor"));
        std::string governor;
        // The first policy that names a governor answers for all; later ones are not compared.
        if (in >> governor) return governor;
    }
    return "";
}
