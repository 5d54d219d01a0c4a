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

void NoteFailure(ProbeFailureList* failures, const std::string& failure) {
    if (failures != nullptr) failures->Note(failure);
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
Value ReadLscpu(const MachineSources& sources, Value (*parse)(FILE*), Value defaultValue, ProbeFailureList* failures) {
    std::string silenced = "{ " + sources.lscpuCommand + "; } 2>/dev/null";
    FILE* pipe = popen(silenced.c_str(), "r");
    if (pipe == nullptr) {
        NoteFailure(failures, "lscpu could not be run: " + std::string(std::strerror(errno)));
        return defaultValue;
    }
    Value value = parse(pipe);
    pclose(pipe);
    return value;
}

// A file that cannot be opened leaves the default: silently when the machine
// does not have it, noted when it is there and could not be read.
template <class Value>
Value ReadFile(const std::string& path, Value (*parse)(std::istream&), Value defaultValue,
               ProbeFailureList* failures) {
    errno = 0;
    std::ifstream file(path);
    if (!file.is_open()) {
        if (errno != 0 && errno != ENOENT && errno != ENOTDIR) NoteFailure(failures, path + ": " + std::strerror(errno));
        return defaultValue;
    }
    return parse(file);
}

std::string FirstModelName(const std::vector<std::string>& modelFiles, ProbeFailureList* failures) {
    for (const std::string& path : modelFiles) {
        std::string model = ReadFile(path, ParseModelName, std::string(), failures);
        if (!model.empty()) return model;
    }
    return "";
}

int FrequencyFromKernel(const MachineSources& sources, ProbeFailureList* failures) {
    return ReadFile(sources.maxFrequencyFile, ParseMaxFrequencyMHz, 0, failures);
}

int FrequencyFromLscpu(const MachineSources& sources, ProbeFailureList* failures) {
    return ReadLscpu(sources, ParseLscpuFrequencyMHz, 0, failures);
}

int FrequencyFromCpuinfo(const MachineSources& sources, ProbeFailureList* failures) {
    return ReadFile(sources.cpuinfoFile, ParseCpuinfoMHz, 0, failures);
}

// Tried in order until one knows the clock: many virtual machines have no
// cpufreq files, and newer lscpu prints no current clock.
constexpr int (*FREQUENCY_SOURCES[])(const MachineSources&, ProbeFailureList*) = {
    FrequencyFromKernel, FrequencyFromLscpu, FrequencyFromCpuinfo};

int FirstKnownFrequency(const MachineSources& sources, ProbeFailureList* failures) {
    for (auto source : FREQUENCY_SOURCES) {
        int frequencyMHz = source(sources, failures);
        if (frequencyMHz != 0) return frequencyMHz;
    }
    return 0;
}

}  // namespace

void ProbeFailureList::Note(const std::string& failure) {
    if (std::find(mLines.begin(), mLines.end(), failure) == mLines.end()) mLines.push_back(failure);
}

const MachineSources& LiveMachineSources() {
    static const MachineSources live{
        ModelFileCandidates(), "/etc/os-release",
        "/proc/version",       "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq",
        "/proc/cpuinfo",       LSCPU_COMMAND,
    };
    return live;
}

std::string ModelNameFrom(const MachineSources& sources, ProbeFailureList* failures) {
    return Probe<std::string>("Detect Model", [&] { return FirstModelName(sources.modelFiles, failures); });
}

std::string CpuNameFrom(const MachineSources& sources, ProbeFailureList* failures) {
    return Probe<std::string>("Detect CPU Name", [&] { return ReadLscpu(sources, ParseLscpuCpuName, std::string(), failures); });
}

std::string ManufacturerFrom(const MachineSources& sources, ProbeFailureList* failures) {
    return Probe<std::string>("Detect Manufacturer",
                              [&] { return ReadLscpu(sources, ParseLscpuManufacturer, std::string(), failures); });
}

std::string ArchitectureFrom(const MachineSources& sources, ProbeFailureList* failures) {
    return Probe<std::string>("Detect Architecture",
                              [&] { return ReadLscpu(sources, ParseLscpuArchitecture, std::string(), failures); });
}

int CpuFrequencyFrom(const MachineSources& sources, ProbeFailureList* failures) {
    return Probe<int>("Detect CPU Frequency", [&] { return FirstKnownFrequency(sources, failures); });
}

int NumCoresFrom(const MachineSources& sources, ProbeFailureList* failures) {
    return Probe<int>("Detect cpu cores", [&] { return ReadLscpu(sources, ParseLscpuCores, 1, failures); });
}

int NumSocketsFrom(const MachineSources& sources, ProbeFailureList* failures) {
    return Probe<int>("Detect cpu sockets", [&] { return ReadLscpu(sources, ParseLscpuSockets, 1, failures); });
}

std::string OsFrom(const MachineSources& sources, ProbeFailureList* failures) {
    return Probe<std::string>("Detect OS",
                              [&] { return ReadFile(sources.osReleaseFile, ParseOsPrettyName, std::string(), failures); });
}

std::string KernelFrom(const MachineSources& sources, ProbeFailureList* failures) {
    return Probe<std::string>("Detect Kernel",
                              [&] { return ReadFile(sources.kernelVersionFile, ParseKernelRelease, std::string(), failures); });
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

std::string GetModelName(ProbeFailureList* failures) { return ModelNameFrom(LiveMachineSources(), failures); }
std::string GetCpuName(ProbeFailureList* failures) { return CpuNameFrom(LiveMachineSources(), failures); }
std::string GetManufacturer(ProbeFailureList* failures) { return ManufacturerFrom(LiveMachineSources(), failures); }
std::string GetArchitecture(ProbeFailureList* failures) { return ArchitectureFrom(LiveMachineSources(), failures); }
long GetMemoryTotal() { return MemoryTotalFrom(sysinfo); }
int GetCpuFrequency(ProbeFailureList* failures) { return CpuFrequencyFrom(LiveMachineSources(), failures); }
int GetNumCores(ProbeFailureList* failures) { return NumCoresFrom(LiveMachineSources(), failures); }
int GetNumSockets(ProbeFailureList* failures) { return NumSocketsFrom(LiveMachineSources(), failures); }
std::string GetOS(ProbeFailureList* failures) { return OsFrom(LiveMachineSources(), failures); }
std::string GetKernel(ProbeFailureList* failures) { return KernelFrom(LiveMachineSources(), failures); }
uint64_t GetTimeStamp() { return TimeStampAt(time(nullptr)); }
