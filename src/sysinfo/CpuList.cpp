/*
 * Parses processor lists such as "0-3,6", prints them back in the same form, and checks a choice
 * against the machine's processors. ParseCpuList gives a sorted list without duplicates, which
 * ContainsCpu needs for its binary search and FormatCpuList for finding runs. ChooseCpus chains
 * parsing and checking; a refusal text travels up through each step, and an empty one means
 * success.
 */
#include "sysinfo/CpuList.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "sysinfo/KernelText.h"

namespace {

// A processor number of digits only (white space around it ignored), at
// most LARGEST_CPU_NUMBER; the digits are counted before any arithmetic, so
// no text can overflow.
std::optional<int> ProcessorNumber(const std::string& text, const std::string& part, std::string& refusal) {
    std::string word = TrimmedText(text);
    bool digits =
        !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); });
    if (!digits) {
        refusal = "'" + part + "' is neither a processor number nor a range";
        return std::nullopt;
    }
    // Drops leading zeros but keeps the last digit: "007" becomes "7", and "000", where nothing
    // but zeros is found, becomes "0".
    std::string significant = word.substr(std::min(word.find_first_not_of('0'), word.size() - 1));
    // Nine digits fit a long, so std::stol cannot throw; anything longer is replaced by a value
    // just past the limit and refused below.
    long value = significant.size() > 9 ? LARGEST_CPU_NUMBER + 1L : std::stol(significant);
    if (value > LARGEST_CPU_NUMBER) {
        refusal = "processor " + word + " is beyond the largest possible processor number " +
                  std::to_string(LARGEST_CPU_NUMBER);
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// One part between commas, "5" or "4-7", added to `cpus`.
bool AddPart(const std::string& part, CpuNumbers& cpus, std::string& refusal) {
    if (TrimmedText(part).empty()) {
        refusal = "an empty part in the list";
        return false;
    }
    // Only the first dash splits: "4-7-9" leaves "7-9" as the upper end, which is not all digits
    // and is refused, as is "-5" with its empty lower end.
    size_t dash = part.find('-');
    std::optional<int> first = ProcessorNumber(part.substr(0, dash), part, refusal);
    if (!first) return false;
    std::optional<int> last = first;
    if (dash != std::string::npos) {
        last = ProcessorNumber(part.substr(dash + 1), part, refusal);
        if (!last) return false;
        if (*last < *first) {
            refusal = "'" + part + "' is a reversed range";
            return false;
        }
    }
    for (int cpu = *first; cpu <= *last; cpu++) cpus.push_back(cpu);
    return true;
}

std::string ListOrNone(const CpuNumbers& cpus) { return cpus.empty() ? "none known" : FormatCpuList(cpus); }

}  // namespace

CpuListParse ParseCpuList(const std::string& text) {
    std::string list = TrimmedText(text);
    CpuNumbers cpus;
    std::string refusal;
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        // At the last part comma is npos, and the huge count makes substr take the rest. An empty
        // text, "1,,2" and "1," each produce an empty part and are refused.
        if (!AddPart(list.substr(start, comma - start), cpus, refusal)) return {{}, refusal};
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Parts may overlap or come in any order: "4-6,5,1" ends as 1, 4, 5, 6.
    std::sort(cpus.begin(), cpus.end());
    cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
    return {cpus, ""};
}

bool ContainsCpu(const CpuNumbers& cpus, int cpu) { return std::binary_search(cpus.begin(), cpus.end(), cpu); }

// Each pass takes the longest run of consecutive numbers from i: 0, 1, 2, 5 gives "0-2,5". An
// empty list gives "".
std::string FormatCpuList(const CpuNumbers& cpus) {
    std::string text;
    for (size_t i = 0; i < cpus.size();) {
        size_t end = i;
        while (end + 1 < cpus.size() && cpus[end + 1] == cpus[end] + 1) end++;
        if (!text.empty()) text += ",";
        text += std::to_string(cpus[i]);
        if (end > i) text += "-" + std::to_string(cpus[end]);
        i = end + 1;
    }
    return text;
}

std::string CheckCpus(const CpuNumbers& chosen, const ProcessorSets& sets) {
    // Without a list of present processors the online ones stand in for it, so an offline
    // processor is then reported as not existing.
    const CpuNumbers& existing = sets.present.empty() ? sets.online : sets.present;
    for (int cpu : chosen) {
        std::string processor = "processor " + std::to_string(cpu);
        if (!ContainsCpu(existing, cpu))
            return processor + " does not exist (this machine has " + ListOrNone(existing) + ")";
        // Tested before the allowed set, so that an offline processor is refused for being
        // offline.
        if (!ContainsCpu(sets.online, cpu)) return processor + " is offline (online: " + ListOrNone(sets.online) + ")";
        if (!ContainsCpu(sets.allowed, cpu)) {
            return processor + " is not allowed to this process (allowed: " + ListOrNone(sets.allowed) + ")";
        }
    }
    return "";
}

CpuListParse ChooseCpus(const std::string& option, const std::string& text, const ProcessorSets& sets) {
    CpuListParse parsed = ParseCpuList(text);
    // The check runs only on a list that parsed, so a parsing refusal is not overwritten.
    if (parsed.refusal.empty()) parsed.refusal = CheckCpus(parsed.cpus, sets);
    if (parsed.refusal.empty()) return parsed;
    return {{}, option + " " + text + ": " + parsed.refusal};
}
