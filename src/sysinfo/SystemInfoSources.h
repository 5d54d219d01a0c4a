#pragma once
// The probes with their sources made explicit: the public probes pass the
// live machine's sources, tests pass recorded texts. Each function logs its
// title and its value just as the probe does.

#include <sys/sysinfo.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct MachineSources {
    std::vector<std::string> modelFiles;
    std::string osReleaseFile;
    std::string kernelVersionFile;
    std::string maxFrequencyFile;
    std::string cpuinfoFile;
    // Run through the shell; its output is read as lscpu's.
    std::string lscpuCommand;
};

const MachineSources& LiveMachineSources();

std::string ModelNameFrom(const MachineSources& sources);
std::string CpuNameFrom(const MachineSources& sources);
std::string ManufacturerFrom(const MachineSources& sources);
std::string ArchitectureFrom(const MachineSources& sources);
int CpuFrequencyFrom(const MachineSources& sources);
int NumCoresFrom(const MachineSources& sources);
int NumSocketsFrom(const MachineSources& sources);
std::string OsFrom(const MachineSources& sources);
std::string KernelFrom(const MachineSources& sources);

using SystemInfoQuery = int (*)(struct sysinfo*);
long MemoryTotalFrom(SystemInfoQuery query);

// YYYYMMDDhhmmss of the given moment in UTC; 0 if it cannot be broken down.
uint64_t TimeStampAt(time_t moment);
