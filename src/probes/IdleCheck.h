#pragma once
// Whether the machine is quiet enough to measure on: one second of
// /proc/stat before a sequence, and the busiest other processes when it is not.

#include <optional>
#include <string>
#include <vector>

// Others above this share of the machine make it busy.
const double BUSY_MACHINE_PERCENT = 10.0;

struct BusyProcess {
    std::string name;
    double percentOfProcessor;  // of one processor
};

struct IdleReport {
    double otherPercent;               // of the whole machine
    std::vector<BusyProcess> busiest;  // up to three, busiest first

    bool Quiet() const { return otherPercent <= BUSY_MACHINE_PERCENT; }
};

// Watches the machine for `seconds`; nothing where /proc/stat cannot be read.
std::optional<IdleReport> CheckIdle(double seconds = 1.0);

// Checks until the machine is quiet or `waitSeconds` have passed (at least
// one check); the last report.
std::optional<IdleReport> WaitForIdle(double waitSeconds);

// "Others use 34% of the machine (busiest, in % of one processor: stress
// 99%, cc1plus 41%, sshd 2%)", the names as a terminal may show them.
std::string BusyMachineText(const IdleReport& report);
