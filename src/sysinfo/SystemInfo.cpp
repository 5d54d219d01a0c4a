#include "sysinfo/SystemInfo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "sysinfo/MachineFiles.h"
#include "sysinfo/SystemInfoParsers.h"
#include "sysinfo/SystemInfoSources.h"
#include "timing/PerformanceTimer.h"

namespace {

constexpr uint64_t BYTES_PER_MIB = 1048576;

// The labels are matched in English; in a translated locale lscpu would
// match none of them and the machine would go undescribed.
constexpr char LSCPU_COMMAND[] = "LC_ALL=C lscpu";

// Why probes that are there could not be read, each once, until taken.
std::vector<std::string>& ProbeFailures() {
    static std::vector<std::string> failures;
    return failures;
}

void NoteFailure(const std::string& failure) {
    std::vector<std::string>& failures = ProbeFailures();
    if (std::find(failures.begin(), failures.end(), failure) == failures.end()) failures.push_back(failure);
}

void LogValue(const std::string& value) { Logger(value); }
void LogValue(int value) { Logger(std::to_string(value)); }

// The frame every probe shares: its title, the value found, both logged.
template <class Value>
Value Probe(const char* title, const std::function<Value()>& read) {
    Logger(title);
    Value value = read();
    LogValue(value);
    return value;
}

// Nothing the command or the shell says reaches standard error (a machine
// without lscpu is described from the other sources, silently); a command
// that cannot be started at all (no descriptor or process left) leaves the
// default and is noted. The pipe is always reaped before the value is used.
template <class Value>
Value ReadLscpu(const MachineSources& sources, Value (*parse)(FILE*), Value defaultValue) {
    std::string silenced = "{ " + sources.lscpuCommand + "; } 2>/dev/null";
    FILE* pipe = popen(silenced.c_str(), "r");
    if (pipe == nullptr) {
        NoteFailure("lscpu could not be run: " + std::string(std::strerror(errno)));
        return defaultValue;
    }
    Value value = parse(pipe);
    pclose(pipe);
    return value;
}

// A file that cannot be opened leaves the default: silently when the machine
// does not have it, noted when it is there and could not be read.
template <class Value>
Value ReadFile(const std::string& path, Value (*parse)(std::istream&), Value defaultValue) {
    errno = 0;
    std::ifstream file(path);
    if (!file.is_open()) {
        if (errno != 0 && errno != ENOENT && errno != ENOTDIR) NoteFailure(path + ": " + std::strerror(errno));
        return defaultValue;
    }
    return parse(file);
}

std::string FirstModelName(const std::vector<std::string>& modelFiles) {
    for (const std::string& path : modelFiles) {
        std::string model = ReadFile(path, ParseModelName, std::string());
        if (!model.empty()) return model;
    }
    return "";
}

int FrequencyFromKernel(const MachineSources& sources) {
    return ReadFile(sources.maxFrequencyFile, ParseMaxFrequencyMHz, 0);
}

int FrequencyFromLscpu(const MachineSources& sources) { return ReadLscpu(sources, ParseLscpuFrequencyMHz, 0); }

int FrequencyFromCpuinfo(const MachineSources& sources) { return ReadFile(sources.cpuinfoFile, ParseCpuinfoMHz, 0); }

// Tried in order until one knows the clock: many virtual machines have no
// cpufreq files, and newer lscpu prints no current clock.
constexpr int (*FREQUENCY_SOURCES[])(const MachineSources&) = {FrequencyFromKernel, FrequencyFromLscpu,
                                                               FrequencyFromCpuinfo};

int FirstKnownFrequency(const MachineSources& sources) {
    for (auto source : FREQUENCY_SOURCES) {
        int frequencyMHz = source(sources);
        if (frequencyMHz != 0) return frequencyMHz;
    }
    return 0;
}

}  // namespace

std::vector<std::string> TakeMachineProbeFailures() {
    std::vector<std::string> failures;
    failures.swap(ProbeFailures());
    return failures;
}

const MachineSources& LiveMachineSources() {
    static const MachineSources live{
        ModelFileCandidates(), "/etc/os-release",
        "/proc/version",       "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq",
        "/proc/cpuinfo",       LSCPU_COMMAND,
    };
    return live;
}

std::string ModelNameFrom(const MachineSources& sources) {
    return Probe<std::string>("Detect Model", [&] { return FirstModelName(sources.modelFiles); });
}

std::string CpuNameFrom(const MachineSources& sources) {
    return Probe<std::string>("Detect CPU Name", [&] { return ReadLscpu(sources, ParseLscpuCpuName, std::string()); });
}

std::string ManufacturerFrom(const MachineSources& sources) {
    return Probe<std::string>("Detect Manufacturer",
                              [&] { return ReadLscpu(sources, ParseLscpuManufacturer, std::string()); });
}

std::string ArchitectureFrom(const MachineSources& sources) {
    return Probe<std::string>("Detect Architecture",
                              [&] { return ReadLscpu(sources, ParseLscpuArchitecture, std::string()); });
}

int CpuFrequencyFrom(const MachineSources& sources) {
    return Probe<int>("Detect CPU Frequency", [&] { return FirstKnownFrequency(sources); });
}

int NumCoresFrom(const MachineSources& sources) {
    return Probe<int>("Detect cpu cores", [&] { return ReadLscpu(sources, ParseLscpuCores, 1); });
}

int NumSocketsFrom(const MachineSources& sources) {
    return Probe<int>("Detect cpu sockets", [&] { return ReadLscpu(sources, ParseLscpuSockets, 1); });
}

std::string OsFrom(const MachineSources& sources) {
    return Probe<std::string>("Detect OS",
                              [&] { return ReadFile(sources.osReleaseFile, ParseOsPrettyName, std::string()); });
}

std::string KernelFrom(const MachineSources& sources) {
    return Probe<std::string>("Detect Kernel",
                              [&] { return ReadFile(sources.kernelVersionFile, ParseKernelRelease, std::string()); });
}

long MemoryTotalFrom(SystemInfoQuery query) {
    Logger("Detect Memory");
    // A failed call leaves the structure undefined: report no memory rather
    // than whatever was on the stack.
    struct sysinfo info {};
    uint64_t totalRam = 0;
    if (query(&info) == 0) {
        // totalram is 32 bits wide on armhf; 8 GiB in bytes is not.
        totalRam = static_cast<uint64_t>(info.totalram) * info.mem_unit;
    }
    Logger(std::to_string(totalRam));
    return static_cast<long>(totalRam / BYTES_PER_MIB);
}

uint64_t TimeStampAt(time_t moment) {
    struct tm now {};
    if (gmtime_r(&moment, &now) == nullptr) return 0;
    uint64_t timeStamp = static_cast<uint64_t>(now.tm_year) + 1900;
    const int fields[] = {now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec};
    for (int field : fields) timeStamp = timeStamp * 100 + static_cast<uint64_t>(field);
    return timeStamp;
}

std::string GetModelName() { return ModelNameFrom(LiveMachineSources()); }
std::string GetCpuName() { return CpuNameFrom(LiveMachineSources()); }
std::string GetManufacturer() { return ManufacturerFrom(LiveMachineSources()); }
std::string GetArchitecture() { return ArchitectureFrom(LiveMachineSources()); }
long GetMemoryTotal() { return MemoryTotalFrom(sysinfo); }
int GetCpuFrequency() { return CpuFrequencyFrom(LiveMachineSources()); }
int GetNumCores() { return NumCoresFrom(LiveMachineSources()); }
int GetNumSockets() { return NumSocketsFrom(LiveMachineSources()); }
std::string GetOS() { return OsFrom(LiveMachineSources()); }
std::string GetKernel() { return KernelFrom(LiveMachineSources()); }
uint64_t GetTimeStamp() { return TimeStampAt(time(nullptr)); }
