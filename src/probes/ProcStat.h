#pragma once
// The processor time the kernel accounts in /proc/stat (all processors
// together) and in /proc/<pid>/stat, and the share of the machine that
// others' work and a hypervisor's steal took between two readings.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The first line of /proc/stat, in clock ticks.
struct MachineTimes {
    uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;

    uint64_t Busy() const { return user + nice + system + irq + softirq; }
    uint64_t Total() const { return Busy() + idle + iowait + steal; }
};

std::optional<MachineTimes> ParseMachineTimes(const std::string& procStatText);
// The readers below take the root of the file tree ("" for the machine's
// own); a reading that is missing comes with its reason in `failure`
// (empty only where the machine has no such file).
std::optional<MachineTimes> ReadMachineTimes(const std::string& root, std::string& failure);
std::optional<MachineTimes> ReadMachineTimes();

// The fields of a /proc/<pid>/stat text after the command name (which may
// itself hold spaces and ')'): the state, field 3, comes first.
std::vector<std::string> FieldsAfterName(const std::string& pidStatText);
// utime + stime of one /proc/<pid>/stat text, in clock ticks.
std::optional<uint64_t> ParseProcessTicks(const std::string& pidStatText);
// The command name of a /proc/<pid>/stat text (the part in parentheses).
std::string ParseProcessName(const std::string& pidStatText);
std::optional<uint64_t> ReadProcessTicks(pid_t pid, const std::string& root, std::string& failure);
std::optional<uint64_t> ReadProcessTicks(pid_t pid);
// Time the process has run on a processor, in nanoseconds: from
// /proc/<pid>/schedstat where the kernel keeps it, else from its ticks.
std::optional<uint64_t> ReadProcessRunNs(pid_t pid, const std::string& root, std::string& failure);

// Others' load and steal over a span, as percentages of the machine's
// capacity (every processor for the span's length).
struct LoadShares {
    double otherPercent;
    double stealPercent;
};

// `ownTicks` is what this program's processes used between the readings.
std::optional<LoadShares> ShareOfOthers(const MachineTimes& before, const MachineTimes& after, uint64_t ownTicks);
