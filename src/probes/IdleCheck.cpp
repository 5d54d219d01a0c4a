/*
 * Measures how much of the machine other processes use by reading tick counters, sleeping, and
 * reading them again. CheckIdle does this for one window, WaitForIdle repeats it until the result
 * is quiet or time runs out, and BusyMachineText words the report. Two scales are in use: the
 * total is a share of the whole machine, while each process is measured against one processor and
 * can pass 100 percent with several threads.
 */
#include "probes/IdleCheck.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "common/TextCheck.h"
#include "probes/ProcStat.h"
#include "timing/PerformanceTimer.h"

namespace {

const size_t BUSIEST_SHOWN = 3;

// A counter reading, not a rate: it gains meaning only when compared with an earlier one of the
// same pid.
struct ProcessTicks {
    std::string name;
    uint64_t ticks;
};

std::map<pid_t, ProcessTicks> EveryProcessTicks() {
    std::map<pid_t, ProcessTicks> processes;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return processes;
    while (dirent* entry = readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
        // A process can end between the listing and this open; entries whose text yields no ticks
        // are left out.
        std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
        std::ostringstream text;
        text << in.rdbuf();
        std::optional<uint64_t> ticks = ParseProcessTicks(text.str());
        if (ticks) processes[std::atoi(entry->d_name)] = {ParseProcessName(text.str()), *ticks};
    }
    closedir(proc);
    return processes;
}

// Rounds for display only: 10.4 prints as 10% although it is above the limit for quiet.
std::string Percent(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", value);
    return text;
}

}  // namespace

std::optional<IdleReport> CheckIdle(double seconds) {
    pid_t self = getpid();
    // The walks through /proc lie outside the two machine readings, so their cost does not enter
    // the machine's share.
    std::map<pid_t, ProcessTicks> before = EveryProcessTicks();
    std::optional<MachineTimes> machineBefore = ReadMachineTimes();
    std::optional<uint64_t> selfBefore = ReadProcessTicks(self);
    int64_t startNs = getTimeNSec();
    SleepFully(static_cast<int64_t>(seconds * 1e9));
    std::optional<MachineTimes> machineAfter = ReadMachineTimes();
    std::optional<uint64_t> selfAfter = ReadProcessTicks(self);
    // The measured time is used, not the requested one, because a sleep can last longer than
    // asked.
    double elapsed = static_cast<double>(getTimeNSec() - startNs) / 1e9;
    std::map<pid_t, ProcessTicks> after = EveryProcessTicks();
    if (!machineBefore || !machineAfter) return std::nullopt;

    uint64_t own = selfBefore && selfAfter && *selfAfter > *selfBefore ? *selfAfter - *selfBefore : 0;
    std::optional<LoadShares> shares = ShareOfOthers(*machineBefore, *machineAfter, own);
    if (!shares) return std::nullopt;
    IdleReport report{shares->otherPercent, {}};
    double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const auto& [pid, now] : after) {
        auto then = before.find(pid);
        // Skips this process, those that started during the window, and those whose count did not
        // grow. The last test also keeps the unsigned subtraction from wrapping if a pid was
        // reused by a process with fewer ticks.
        if (pid == self || then == before.end() || now.ticks <= then->second.ticks) continue;
        // At 100 ticks per second, 150 ticks in 1 s are 150 percent, or one and a half processors.
        double percent = 100.0 * static_cast<double>(now.ticks - then->second.ticks) / (ticksPerSecond * elapsed);
        report.busiest.push_back({now.name, percent});
    }
    std::sort(report.busiest.begin(), report.busiest.end(),
              [](const BusyProcess& a, const BusyProcess& b) { return a.percentOfProcessor > b.percentOfProcessor; });
    if (report.busiest.size() > BUSIEST_SHOWN) report.busiest.resize(BUSIEST_SHOWN);
    return report;
}

std::optional<IdleReport> WaitForIdle(double waitSeconds) {
    int64_t giveUpNs = getTimeNSec() + static_cast<int64_t>(waitSeconds * 1e9);
    std::optional<IdleReport> report;
    do {
        report = CheckIdle();
        // A failed reading ends the wait at once and is returned as nothing, not retried.
        if (!report || report->Quiet()) return report;
    } while (getTimeNSec() < giveUpNs);
    return report;
}

std::string BusyMachineText(const IdleReport& report) {
    std::string text = "Others use " + Percent(report.otherPercent) + " of the machine";
    if (report.busiest.empty()) return text;
    text += " (busiest, in % of one processor:";
    for (size_t i = 0; i < report.busiest.size(); i++) {
        // Any user may name a process: its name is shown, never acted on.
        const BusyProcess& busy = report.busiest[i];
        text += (i == 0 ? " " : ", ") + VisibleText(busy.name) + " " + Percent(busy.percentOfProcessor);
    }
    return text + ")";
}
