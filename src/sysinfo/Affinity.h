#pragma once
// The processors a process may run on, read and narrowed with the kernel's
// affinity calls. A narrowed process hands its set on to every child it
// forks later. Failures come back as the system's reason, never silently.

#include <sys/types.h>

#include <string>

#include "sysinfo/CpuList.h"

struct AllowedCpus {
    CpuNumbers cpus;      // empty when the query failed
    std::string problem;  // "" when it worked
};

// sched_getaffinity of this process.
AllowedCpus QueryAllowedCpus();

// Confines the process `pid` (0: the calling one) to `cpus`; "" when done,
// else why not: the kernel refuses a set with no processor that is online
// and inside the process's cgroup cpuset.
std::string ConfineToCpus(const CpuNumbers& cpus, pid_t pid = 0);
