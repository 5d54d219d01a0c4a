/*
 * Parses the kernel's processor time accounting and derives from two readings how much of the
 * machine others used. The Parse functions work on text alone and give nothing when it does not
 * fit; the Read functions fetch the text with ReadSystemFile and add a reason when there is no
 * figure. Values stay in clock ticks, apart from ReadProcessRunNs, which gives nanoseconds, and
 * ShareOfOthers, which gives percentages.
 */
#include "probes/ProcStat.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "probes/SystemFile.h"

namespace {

uint64_t TicksPerSecond() {
    long ticks = sysconf(_SC_CLK_TCK);
    // sysconf gives -1 when it has no answer. The fallback also keeps the divisor in
    // ReadProcessRunNs above zero.
    return ticks > 0 ? static_cast<uint64_t>(ticks) : 100;
}

}  // namespace

std::vector<std::string> FieldsAfterName(const std::string& pidStatText) {
    std::vector<std::string> fields;
    // The last parenthesis ends the name: for "7 (a) b) S 1" the fields are S and 1.
    size_t close = pidStatText.rfind(')');
    if (close == std::string::npos) return fields;
    std::istringstream rest(pidStatText.substr(close + 1));
    std::string field;
    while (rest >> field) fields.push_back(field);
    return fields;
}

std::optional<MachineTimes> ParseMachineTimes(const std::string& procStatText) {
    std::istringstream in(procStatText);
    std::string label;
    if (!(in >> label) || label != "cpu") return std::nullopt;
    MachineTimes t;
    if (!(in >> t.user >> t.nice >> t.system >> t.idle)) return std::nullopt;
    // Older kernels stop after idle, iowait or softirq.
    uint64_t* optionalFields[] = {&t.iowait, &t.irq, &t.softirq, &t.steal};
    for (uint64_t* field : optionalFields) {
        if (!(in >> *field)) {
            *field = 0;
            // Once an extraction has failed the stream stays failed, so the fields after this one
            // keep their initial zeros.
            break;
        }
    }
    return t;
}

std::optional<MachineTimes> ReadMachineTimes(const std::string& root, std::string& failure) {
    std::string path = root + "/proc/stat";
    std::optional<MachineTimes> times = ParseMachineTimes(ReadSystemFile(path, failure));
    // A reason already given by the read is kept, as it says more than this one.
    if (!times && failure.empty()) failure = path + " holds no processor times";
    return times;
}

std::optional<MachineTimes> ReadMachineTimes() {
    std::string ignored;
    return ReadMachineTimes("", ignored);
}

std::optional<uint64_t> ParseProcessTicks(const std::string& pidStatText) {
    // After the name: state is field 3, utime field 14, stime field 15.
    std::vector<std::string> fields = FieldsAfterName(pidStatText);
    // Index 0 is field 3, so utime sits at 11 and stime at 12, and a usable text has at least 13
    // fields.
    const size_t utimeIndex = 14 - 3;
    if (fields.size() <= utimeIndex + 1) return std::nullopt;
    try {
        return std::stoull(fields[utimeIndex]) + std::stoull(fields[utimeIndex + 1]);
    } catch (const std::exception&) {
        // stoull throws both for text that is no number and for one too large for its type.
        return std::nullopt;
    }
}

std::string ParseProcessName(const std::string& pidStatText) {
    size_t open = pidStatText.find('(');
    size_t close = pidStatText.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return "";
    return pidStatText.substr(open + 1, close - open - 1);
}

std::optional<uint64_t> ReadProcessTicks(pid_t pid, const std::string& root, std::string& failure) {
    std::string path = root + "/proc/" + std::to_string(pid) + "/stat";
    std::string text = ReadSystemFile(path, failure);
    std::optional<uint64_t> ticks = ParseProcessTicks(text);
    if (ticks || !failure.empty()) return ticks;
    // A process's own file: missing means the process is not there.
    failure = text.empty() ? path + " is missing" : path + " holds no processor times";
    return std::nullopt;
}

std::optional<uint64_t> ReadProcessTicks(pid_t pid) {
    std::string ignored;
    return ReadProcessTicks(pid, "", ignored);
}

std::optional<uint64_t> ReadProcessRunNs(pid_t pid, const std::string& root, std::string& failure) {
    std::istringstream schedstat(ReadSystemFile(root + "/proc/" + std::to_string(pid) + "/schedstat", failure));
    uint64_t runNs = 0;
    if (schedstat >> runNs) return runNs;
    // Only a schedstat that gave no number without a read failure falls back to ticks; a failed
    // read is reported as it is.
    if (!failure.empty()) return std::nullopt;
    std::optional<uint64_t> ticks = ReadProcessTicks(pid, root, failure);
    if (!ticks) return std::nullopt;
    // At 100 ticks a second one tick is 10000000 ns, so 250 ticks give 2.5 s.
    return *ticks * (1000000000ull / TicksPerSecond());
}

std::optional<LoadShares> ShareOfOthers(const MachineTimes& before, const MachineTimes& after, uint64_t ownTicks) {
    // Checked before subtracting: the totals are unsigned and would wrap, and equal ones would
    // make the division below one by zero.
    if (after.Total() <= before.Total()) return std::nullopt;
    double total = static_cast<double>(after.Total() - before.Total());
    // Converted before subtracting, so a counter that went back gives a negative number and not a
    // wrapped one.
    double busy = static_cast<double>(after.Busy()) - static_cast<double>(before.Busy());
    double others = busy - static_cast<double>(ownTicks);
    // Ticks are sampled: what this program used may round above the total.
    if (others < 0) others = 0;
    double steal = static_cast<double>(after.steal) - static_cast<double>(before.steal);
    if (steal < 0) steal = 0;
    // With 1000 ticks in total, 300 busy, 200 of them our own, and 50 stolen, the others took 10 %
    // and steal 5 %. Busy() leaves steal out, so the two shares do not overlap.
    return LoadShares{100.0 * others / total, 100.0 * steal / total};
}
