#pragma once
// Who each logical processor is: on ARM its core (implementer and part from
// its own block of /proc/cpuinfo, named through the core-name table), on
// x86 its model name and, on a hybrid part, whether it is a performance or
// an efficiency core; with its cpu_capacity and its cpufreq policy's
// highest frequency where the kernel gives them, whether it is online, and
// whether this process may run on it.
//
// The sources are explicit: a root directory ("" for this machine, or a
// recorded tree holding proc/cpuinfo and sys/devices/...) and the query of
// this process's affinity. A missing file is an absent probe; a file that
// exists but cannot be read as expected leaves its value unknown and adds a
// problem that says which file and why.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sysinfo/Affinity.h"
#include "sysinfo/CpuList.h"

struct ProcessorSources {
    std::string root;
    std::function<AllowedCpus()> allowedCpus;
};

// This machine: the root "" and sched_getaffinity.
ProcessorSources LiveProcessorSources();

struct ProcessorIdentity {
    int cpu = 0;
    bool online = true;
    bool allowed = true;  // also when the affinity could not be queried
    // "Cortex-A76", "0x41:0xd99", "AMD EPYC"; "" when unknown.
    std::string name;
    // ARM only: the numbers of its block of /proc/cpuinfo.
    std::optional<unsigned> implementer, part, variant, revision;
    // "performance" or "efficiency" on a hybrid x86 part, else "".
    std::string hybridKind;
    std::optional<int> capacity;  // cpu_capacity, 1024 for the fastest
    std::optional<int> maxMHz;    // cpuinfo_max_freq of its cpufreq policy
};

struct ProcessorDescription {
    std::vector<ProcessorIdentity> processors;  // ascending by number
    std::vector<std::string> problems;          // one line per file that could not be read

    // The present, online and allowed processors, for checking a choice.
    ProcessorSets Sets() const;
};

ProcessorDescription ReadProcessors(const ProcessorSources& sources);
