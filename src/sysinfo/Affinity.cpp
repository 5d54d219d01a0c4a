/*
 * Reads and sets CPU affinity by translating between the kernel's fixed-size bit mask and a list
 * of processor numbers. Both directions stop at LARGEST_CPU_NUMBER.
 */
#include "sysinfo/Affinity.h"

#include <sched.h>

#include <cerrno>
#include <cstring>

AllowedCpus QueryAllowedCpus() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) != 0) {
        return {{}, std::string("sched_getaffinity: ") + std::strerror(errno)};
    }
    AllowedCpus allowed;
    // Counting upwards gives the ascending order that ContainsCpu and FormatCpuList rely on.
    for (int cpu = 0; cpu <= LARGEST_CPU_NUMBER; cpu++) {
        if (CPU_ISSET(cpu, &mask)) allowed.cpus.push_back(cpu);
    }
    return allowed;
}

std::string ConfineToCpus(const CpuNumbers& cpus, pid_t pid) {
    if (cpus.empty()) return "sched_setaffinity: no processor given";
    std::string what = "sched_setaffinity to processors " + FormatCpuList(cpus);
    cpu_set_t mask;
    CPU_ZERO(&mask);
    for (int cpu : cpus) {
        // Checked before CPU_SET touches the mask; one bad number returns before the kernel call,
        // leaving the affinity unchanged.
        if (cpu < 0 || cpu > LARGEST_CPU_NUMBER)
            return what + ": processor " + std::to_string(cpu) + " cannot be named";
        CPU_SET(cpu, &mask);
    }
    if (sched_setaffinity(pid, sizeof mask, &mask) != 0) return what + ": " + std::strerror(errno);
    return "";
}
