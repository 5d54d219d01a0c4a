#pragma once
// The probes with their sources made explicit: the public probes pass the
// live machine's sources, tests pass recorded texts. Each function logs its
// title and its value just as the probe does, and notes in `failures` a
// source that is there but could not be read.

#include <sys/sysinfo.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "sysinfo/SystemInfo.h"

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

std::string ModelNameFrom(const MachineSources& sources, ProbeFailureList* failures = nullptr);
std::string CpuNameFrom(const MachineSources& sources, ProbeFailureList* failures = nullptr);
std::string ManufacturerFrom(const MachineSources& sources, ProbeFailureList* failures = nullptr);
std::string ArchitectureFrom(const MachineSources& sources, ProbeFailureList* failures = nullptr);
int CpuFrequencyFrom(const MachineSources& sources, ProbeFailureList* failures = nullptr);
int NumCoresFrom(const MachineSources& sources, ProbeFailureList* failures = nullptr);
int NumSocketsFrom(const MachineSources& sources, ProbeFailureList* failures = nullptr);
std::string OsFrom(const MachineSources& sources, ProbeFailureList* failures = nullptr);
std::string KernelFrom(const MachineSources& sources, ProbeFailureList* failures = nullptr);

using SystemInfoQuery = int (*)(struct sysinfo*);
long MemoryTotalFrom(SystemInfoQuery query);

// YYYYMMDDhhmmss of the given moment in UTC; 0 if it cannot be broken down.
uint64_t TimeStampAt(time_t moment);
