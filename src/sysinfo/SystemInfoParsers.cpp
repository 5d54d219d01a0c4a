#include "sysinfo/SystemInfoParsers.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// lscpu lines are read in pieces of at most 1023 characters; a value can
// never be longer than the piece it came from.
constexpr int LSCPU_LINE_BYTES = 1024;
constexpr int LSCPU_VALUE_BYTES = 1024;

// One lscpu fact: the label its line begins with and the sscanf pattern of
// the whole line.
struct LscpuField {
    const char* label;
    const char* pattern;
};

constexpr LscpuField LSCPU_MODEL_NAME{"Model name:", "Model name: %1023[^\n]"};
constexpr LscpuField LSCPU_VENDOR_ID{"Vendor ID:", "Vendor ID: %1023[^\n]"};
constexpr LscpuField LSCPU_ARCHITECTURE{"Architecture:", "Architecture: %1023s"};
constexpr LscpuField LSCPU_SOCKETS{"Socket(s):", "Socket(s): %d"};
constexpr LscpuField LSCPU_CPUS{"CPU(s):", "CPU(s): %d"};
constexpr LscpuField LSCPU_THREADS_PER_CORE{"Thread(s) per core:", "Thread(s) per core: %d"};
constexpr LscpuField LSCPU_CPU_MHZ{"CPU MHz:", "CPU MHz: %d"};
// Newer lscpu no longer prints the current clock, only the limits.
constexpr LscpuField LSCPU_CPU_MAX_MHZ{"CPU max MHz:", "CPU max MHz: %d"};

// Model, OS and kernel values are held in 256 bytes: a longer line is cut,
// never written past the buffer.
constexpr int FILE_VALUE_BYTES = 256;
constexpr char MODEL_PATTERN[] = "%255[^\"]";
constexpr char PRETTY_NAME_TEXT[] = "PRETTY_NAME";
constexpr char PRETTY_NAME_PATTERN[] = "PRETTY_NAME=\"%255[^\"]";
constexpr char KERNEL_TEXT[] = "Linux version";
constexpr char KERNEL_PATTERN[] = "Linux version %255s";
constexpr char CPUINFO_MHZ_LABEL[] = "cpu MHz";
constexpr char CPUINFO_MHZ_PATTERN[] = "cpu MHz : %d";

constexpr int KHZ_PER_MHZ = 1000;

bool BeginsWith(const char* line, const char* label) { return std::strncmp(line, label, std::strlen(label)) == 0; }

void ForEachLscpuLine(FILE* lscpuOutput, const std::function<void(const char*)>& visit) {
    char line[LSCPU_LINE_BYTES];
    while (std::fgets(line, sizeof line, lscpuOutput) != nullptr) visit(line);
}

// Every matching line overwrites the value, so the last one wins; a line
// whose value does not parse leaves it as it was.
void TakeText(const char* line, const LscpuField& field, std::string& value) {
    char parsed[LSCPU_VALUE_BYTES];
    if (BeginsWith(line, field.label) && std::sscanf(line, field.pattern, parsed) == 1) {
        value = parsed;
    }
}

void TakeNumber(const char* line, const LscpuField& field, int& value) {
    int parsed = 0;
    if (BeginsWith(line, field.label) && std::sscanf(line, field.pattern, &parsed) == 1) {
        value = parsed;
    }
}

std::string ScanLscpuText(FILE* lscpuOutput, const LscpuField& field) {
    std::string value;
    ForEachLscpuLine(lscpuOutput, [&](const char* line) { TakeText(line, field, value); });
    return value;
}

// For every line that holds the text, the pattern's value; the last wins.
std::string ScanFileText(std::istream& file, const char* text, const char* pattern) {
    std::string value;
    std::string line;
    while (std::getline(file, line)) {
        char parsed[FILE_VALUE_BYTES];
        if (line.find(text) != std::string::npos && std::sscanf(line.c_str(), pattern, parsed) == 1) {
            value = parsed;
        }
    }
    return value;
}

}  // namespace

std::string ParseLscpuCpuName(FILE* lscpuOutput) { return ScanLscpuText(lscpuOutput, LSCPU_MODEL_NAME); }

std::string ParseLscpuManufacturer(FILE* lscpuOutput) { return ScanLscpuText(lscpuOutput, LSCPU_VENDOR_ID); }

std::string ParseLscpuArchitecture(FILE* lscpuOutput) { return ScanLscpuText(lscpuOutput, LSCPU_ARCHITECTURE); }

int ParseLscpuSockets(FILE* lscpuOutput) {
    int numSockets = 1;
    ForEachLscpuLine(lscpuOutput, [&](const char* line) { TakeNumber(line, LSCPU_SOCKETS, numSockets); });
    return numSockets;
}

int ParseLscpuCores(FILE* lscpuOutput) {
    int numCores = 1;
    int threadsPerCore = 1;
    ForEachLscpuLine(lscpuOutput, [&](const char* line) {
        TakeNumber(line, LSCPU_THREADS_PER_CORE, threadsPerCore);
        TakeNumber(line, LSCPU_CPUS, numCores);
    });
    // A threads-per-core figure below one would divide by zero or turn the
    // count negative; every core runs at least one thread.
    return numCores / std::max(threadsPerCore, 1);
}

int ParseLscpuFrequencyMHz(FILE* lscpuOutput) {
    int currentMHz = 0;
    int maxMHz = 0;
    ForEachLscpuLine(lscpuOutput, [&](const char* line) {
        TakeNumber(line, LSCPU_CPU_MHZ, currentMHz);
        TakeNumber(line, LSCPU_CPU_MAX_MHZ, maxMHz);
    });
    return currentMHz != 0 ? currentMHz : maxMHz;
}

std::string ParseModelName(std::istream& modelFile) {
    std::string line;
    if (!std::getline(modelFile, line)) return "";
    // The device tree ends its text with a NUL, which ends the C string too.
    char parsed[FILE_VALUE_BYTES];
    if (std::sscanf(line.c_str(), MODEL_PATTERN, parsed) != 1) return "";
    return parsed;
}

std::string ParseOsPrettyName(std::istream& osRelease) {
    return ScanFileText(osRelease, PRETTY_NAME_TEXT, PRETTY_NAME_PATTERN);
}

std::string ParseKernelRelease(std::istream& procVersion) {
    return ScanFileText(procVersion, KERNEL_TEXT, KERNEL_PATTERN);
}

int ParseMaxFrequencyMHz(std::istream& maxFrequencyFile) {
    int frequencyKHz = 0;
    maxFrequencyFile >> frequencyKHz;
    if (!maxFrequencyFile) frequencyKHz = 0;
    return frequencyKHz / KHZ_PER_MHZ;
}

int ParseCpuinfoMHz(std::istream& cpuinfo) {
    std::string line;
    while (std::getline(cpuinfo, line)) {
        int parsed = 0;
        if (BeginsWith(line.c_str(), CPUINFO_MHZ_LABEL) &&
            std::sscanf(line.c_str(), CPUINFO_MHZ_PATTERN, &parsed) == 1) {
            return parsed;
        }
    }
    return 0;
}
