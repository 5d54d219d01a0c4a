/*
 * Merges /proc/cpuinfo, the sysfs processor lists, the cpufreq policies and the affinity query
 * into one description per logical processor. ReadMachine first gathers what is read once for the
 * whole machine; IdentityOf then runs for each processor number found and adds the files of that
 * processor alone. That order matters, because IdentityOf looks up the blocks, lists and policy
 * maxima gathered before it. The readers append to one shared problems vector, so a malformed file
 * costs its own value and not the whole description.
 */
#include "sysinfo/ProcessorIdentities.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "sysinfo/CoreNames.h"
#include "sysinfo/KernelText.h"

namespace {

const char CPU_DIRECTORY[] = "/sys/devices/system/cpu";

// The lists a hybrid x86 part gives of its two kinds of core.
struct HybridListRow {
    const char* path;  // under the root
    // Serves as the key in MachineReadings::hybrid and ends up in ProcessorIdentity::hybridKind.
    // The ordering in ProcessorKinds.cpp compares it with the word "performance", so the two
    // places must agree.
    const char* kind;
};
const HybridListRow HYBRID_LISTS[] = {
    {"/sys/devices/cpu_core/cpus", "performance"},
    {"/sys/devices/cpu_atom/cpus", "efficiency"},
};

// Trimming keeps a file's closing line break out of the one-line problem texts.
std::string Quoted(const std::string& text) { return "'" + TrimmedText(text) + "'"; }

// The number a file holds, when it exists; a text that is not a number
// adds a problem.
std::optional<long> ReadNumberFile(const std::string& path, std::vector<std::string>& problems) {
    std::optional<std::string> text = ReadKernelText(path);
    if (!text) return std::nullopt;
    std::optional<long> value = WholeNumberText(*text);
    if (!value) problems.push_back(path + ": " + Quoted(*text) + " is not a whole number");
    return value;
}

// A processor list in the kernel's form ("0-3,5"); related_cpus separates
// its numbers with spaces instead, which read the same once they are commas.
std::optional<CpuNumbers> ReadListFile(const std::string& path, std::vector<std::string>& problems) {
    std::optional<std::string> text = ReadKernelText(path);
    if (!text) return std::nullopt;
    std::string list = TrimmedText(*text);
    // An empty file is a valid empty set, which ParseCpuList would refuse. Callers can tell it
    // from nullopt, which means the file is absent or malformed.
    if (list.empty()) return CpuNumbers{};
    // "0 1 2" becomes "0,1,2". The trimming has to come first: a space left at the end would turn
    // into a comma followed by an empty part, and the list would be refused.
    std::replace(list.begin(), list.end(), ' ', ',');
    CpuListParse parsed = ParseCpuList(list);
    if (!parsed.refusal.empty()) {
        problems.push_back(path + ": " + parsed.refusal);
        return std::nullopt;
    }
    return parsed.cpus;
}

// CPU_DIRECTORY brings its own leading slash, so root "" with processor 3 and "online" gives
// "/sys/devices/system/cpu/cpu3/online".
std::string CpuPath(const std::string& root, int cpu, const std::string& file) {
    return root + CPU_DIRECTORY + "/cpu" + std::to_string(cpu) + "/" + file;
}

// ---- /proc/cpuinfo ----

using CpuinfoFields = std::map<std::string, std::string>;

// Each block starts at its "processor : N" line; a block whose number is not
// a number is skipped with a problem.
std::map<int, CpuinfoFields> ParseCpuinfoBlocks(const std::string& text, const std::string& path,
                                                std::vector<std::string>& problems) {
    std::map<int, CpuinfoFields> blocks;
    // Points at the block being filled. Map nodes stay in place when others are inserted, so the
    // pointer remains valid; it is null before the first block and after an unreadable number, and
    // fields met then are dropped.
    CpuinfoFields* current = nullptr;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t colon = line.find(':');
        // Blank lines between blocks end up here and do not reset current. Fields printed after
        // the last block therefore land in that block, which SpreadSharedArmFields relies on.
        if (colon == std::string::npos) continue;
        std::string key = TrimmedText(line.substr(0, colon));
        std::string value = TrimmedText(line.substr(colon + 1));
        if (key == "processor") {
            std::optional<long> number = WholeNumberText(value);
            current = number ? &blocks[static_cast<int>(*number)] : nullptr;
            if (!number) problems.push_back(path + ": " + Quoted(line) + " names no processor");
        } else if (current != nullptr) {
            // emplace keeps the first value when a key repeats within a block.
            current->emplace(key, value);
        }
    }
    return blocks;
}

const char* const ARM_FIELDS[] = {"CPU implementer", "CPU variant", "CPU part", "CPU revision"};

bool HasArmFields(const CpuinfoFields& fields) { return fields.count("CPU implementer") || fields.count("CPU part"); }

// Older 32-bit kernels print the core's numbers once, after the last block,
// for every processor.
void SpreadSharedArmFields(std::map<int, CpuinfoFields>& blocks) {
    // A single block has nobody to share with, and without numbers in the last block there is
    // nothing to spread.
    if (blocks.size() < 2 || !HasArmFields(blocks.rbegin()->second)) return;
    for (auto block = blocks.begin(); std::next(block) != blocks.end(); ++block) {
        // Numbers in an earlier block mean the kernel reports each core for itself, so the last
        // block speaks only for its own processor. With blocks 0 to 3 and numbers in 3 alone, the
        // loop finishes and all four get them.
        if (HasArmFields(block->second)) return;
    }
    const CpuinfoFields& shared = blocks.rbegin()->second;
    for (auto& block : blocks) {
        for (const char* field : ARM_FIELDS) {
            auto found = shared.find(field);
            // emplace never overwrites a field. The loop also visits the block that shared refers
            // to, which stays unchanged because its keys already exist.
            if (found != shared.end()) block.second.emplace(field, found->second);
        }
    }
}

// Returns nothing for an absent field without a word, but adds a problem for one that is present
// and unreadable.
std::optional<unsigned> HexField(const CpuinfoFields& fields, const char* key, const std::string& where,
                                 std::vector<std::string>& problems) {
    auto found = fields.find(key);
    if (found == fields.end()) return std::nullopt;
    const std::string& text = found->second;
    char* end = nullptr;
    // Base 0 takes the base from the prefix: "0x41" gives 65 and "3" gives 3. The variant and part
    // are usually written in hexadecimal and the revision in decimal, so one call reads them all.
    unsigned long value = std::strtoul(text.c_str(), &end, 0);
    // The empty text needs its own test, since strtoul would stop at its end and return 0. The
    // upper bound also catches overflow, which strtoul reports as the largest value, and "-1",
    // which wraps round to it.
    if (text.empty() || *end != '\0' || value > 0xffffff) {
        problems.push_back(where + ": " + key + " " + Quoted(text) + " is not a number");
        return std::nullopt;
    }
    return static_cast<unsigned>(value);
}

// The core from its numbers on ARM, the model name elsewhere.
void NameFromCpuinfo(const CpuinfoFields& fields, bool armText, const std::string& where, ProcessorIdentity& identity,
                     std::vector<std::string>& problems) {
    if (!armText) {
        auto model = fields.find("model name");
        if (model != fields.end() && !model->second.empty()) {
            identity.name = model->second;
        } else {
            problems.push_back(where + " gives no model name");
        }
        return;
    }
    identity.implementer = HexField(fields, "CPU implementer", where, problems);
    identity.variant = HexField(fields, "CPU variant", where, problems);
    identity.part = HexField(fields, "CPU part", where, problems);
    identity.revision = HexField(fields, "CPU revision", where, problems);
    // This tests presence and not value, so an implementer of 0 still counts. The numbers read
    // above stay in the identity even when no name can be formed.
    if (identity.implementer && identity.part) {
        identity.name = CoreName(*identity.implementer, *identity.part);
    } else {
        problems.push_back(where + " gives no CPU implementer and part");
    }
}

// ---- cpufreq ----

// The highest frequency of each processor's cpufreq policy, in MHz: from its
// own cpufreq directory, else from the policy whose related_cpus name it.
std::map<int, int> PolicyMaximaMHz(const std::string& root, std::vector<std::string>& problems) {
    std::map<int, int> maxima;
    std::error_code error;
    // With an error code given, a missing cpufreq directory sets error instead of throwing; the
    // loop is then skipped and the map stays empty.
    std::filesystem::directory_iterator policies(root + CPU_DIRECTORY + "/cpufreq", error);
    for (; !error && policies != std::filesystem::directory_iterator(); policies.increment(error)) {
        std::string name = policies->path().filename().string();
        // A prefix test: the directory may hold entries that are not policies.
        if (name.rfind("policy", 0) != 0) continue;
        std::string directory = policies->path().string() + "/";
        std::optional<CpuNumbers> related = ReadListFile(directory + "related_cpus", problems);
        // Also tried when related_cpus exists but is malformed, in which case its problem has
        // already been noted. An empty related_cpus counts as read and does not lead here.
        if (!related) related = ReadListFile(directory + "affected_cpus", problems);
        std::optional<long> kHz = ReadNumberFile(directory + "cpuinfo_max_freq", problems);
        if (!related || !kHz) continue;
        // The files give kHz: 2400000 becomes 2400, and a remainder is cut off. WholeNumberText
        // admits nine digits at most, so the result fits an int.
        for (int cpu : *related) maxima[cpu] = static_cast<int>(*kHz / 1000);
    }
    return maxima;
}

// The processor's own file wins. When it is absent or malformed, the maximum collected by
// PolicyMaximaMHz stands in, and nothing is returned when neither knows the processor.
std::optional<int> MaxMHzOf(const std::string& root, int cpu, const std::map<int, int>& policyMaxima,
                            std::vector<std::string>& problems) {
    std::optional<long> kHz = ReadNumberFile(CpuPath(root, cpu, "cpufreq/cpuinfo_max_freq"), problems);
    if (kHz) return static_cast<int>(*kHz / 1000);
    auto found = policyMaxima.find(cpu);
    if (found != policyMaxima.end()) return found->second;
    return std::nullopt;
}

// ---- online ----

// The machine's online list where it exists; else the processor's own
// online file ("1" or "0"; the first processor usually has none).
bool IsOnline(const std::string& root, int cpu, const std::optional<CpuNumbers>& onlineList,
              std::vector<std::string>& problems) {
    // A list that was read decides alone, even an empty one, which makes every processor offline.
    if (onlineList) return ContainsCpu(*onlineList, cpu);
    std::optional<long> flag = ReadNumberFile(CpuPath(root, cpu, "online"), problems);
    // A flag that is missing or unreadable counts as online.
    return !flag || *flag != 0;
}

// What is read once for the whole machine.
struct MachineReadings {
    std::string cpuinfoPath;
    // Tells an absent file from one that lacks a block; only the latter is worth a problem in
    // IdentityOf.
    bool hasCpuinfo = false;
    std::map<int, CpuinfoFields> blocks;
    // One block with ARM numbers sets this for the whole machine, and every block is then named by
    // numbers instead of by "model name".
    bool armText = false;
    // nullopt sends IsOnline to the per-processor files.
    std::optional<CpuNumbers> online;
    CpuNumbers processors;  // every number any source lists
    AllowedCpus allowed;
    std::map<std::string, CpuNumbers> hybrid;  // kind -> its processors
    std::map<int, int> policyMaximaMHz;
};

// Leaves the result ascending and free of duplicates whatever the order of the input: {0,1} with
// {0,1,2,3} gives {0,1,2,3}.
void AddProcessors(CpuNumbers& into, const CpuNumbers& more) {
    into.insert(into.end(), more.begin(), more.end());
    std::sort(into.begin(), into.end());
    into.erase(std::unique(into.begin(), into.end()), into.end());
}

MachineReadings ReadMachine(const ProcessorSources& sources, std::vector<std::string>& problems) {
    const std::string& root = sources.root;
    MachineReadings machine;
    machine.cpuinfoPath = root + "/proc/cpuinfo";
    std::optional<std::string> cpuinfo = ReadKernelText(machine.cpuinfoPath);
    machine.hasCpuinfo = cpuinfo.has_value();
    machine.blocks = ParseCpuinfoBlocks(cpuinfo.value_or(""), machine.cpuinfoPath, problems);
    // Has to run before IdentityOf names any processor, so that each block already holds the
    // shared numbers.
    SpreadSharedArmFields(machine.blocks);
    for (const auto& block : machine.blocks) {
        machine.processors.push_back(block.first);
        machine.armText = machine.armText || HasArmFields(block.second);
    }
    std::optional<CpuNumbers> present = ReadListFile(root + CPU_DIRECTORY + "/present", problems);
    machine.online = ReadListFile(root + CPU_DIRECTORY + "/online", problems);
    AddProcessors(machine.processors, present.value_or(CpuNumbers{}));
    AddProcessors(machine.processors, machine.online.value_or(CpuNumbers{}));
    // An unset query becomes a problem text instead of a call on an empty std::function, which
    // would throw.
    machine.allowed = sources.allowedCpus ? sources.allowedCpus() : AllowedCpus{{}, "no affinity query"};
    if (!machine.allowed.problem.empty()) problems.push_back(machine.allowed.problem);
    for (const HybridListRow& row : HYBRID_LISTS) {
        std::optional<CpuNumbers> list = ReadListFile(root + row.path, problems);
        if (list) machine.hybrid[row.kind] = *list;
    }
    machine.policyMaximaMHz = PolicyMaximaMHz(root, problems);
    return machine;
}

ProcessorIdentity IdentityOf(int cpu, const std::string& root, const MachineReadings& machine,
                             std::vector<std::string>& problems) {
    ProcessorIdentity identity;
    identity.cpu = cpu;
    identity.online = IsOnline(root, cpu, machine.online, problems);
    // When the query failed its list says nothing, so every processor passes as allowed.
    identity.allowed = !machine.allowed.problem.empty() || ContainsCpu(machine.allowed.cpus, cpu);
    auto block = machine.blocks.find(cpu);
    std::string where = machine.cpuinfoPath + ", processor " + std::to_string(cpu);
    if (block != machine.blocks.end()) {
        NameFromCpuinfo(block->second, machine.armText, where, identity, problems);
    } else if (machine.hasCpuinfo && identity.online) {
        problems.push_back(machine.cpuinfoPath + " has no block for processor " + std::to_string(cpu) +
                           ", which is online");
    }
    for (const auto& kind : machine.hybrid) {
        // The loop does not stop at a match. The map runs alphabetically, so a processor in both
        // lists ends as "performance".
        if (ContainsCpu(kind.second, cpu)) identity.hybridKind = kind.first;
    }
    std::optional<long> capacity = ReadNumberFile(CpuPath(root, cpu, "cpu_capacity"), problems);
    if (capacity) identity.capacity = static_cast<int>(*capacity);
    identity.maxMHz = MaxMHzOf(root, cpu, machine.policyMaximaMHz, problems);
    return identity;
}

}  // namespace

ProcessorSources LiveProcessorSources() { return {"", QueryAllowedCpus}; }

// Every described processor counts as present, including one that only cpuinfo or the online list
// names. The three lists keep the order of processors.
ProcessorSets ProcessorDescription::Sets() const {
    ProcessorSets sets;
    for (const ProcessorIdentity& processor : processors) {
        sets.present.push_back(processor.cpu);
        if (processor.online) sets.online.push_back(processor.cpu);
        if (processor.allowed) sets.allowed.push_back(processor.cpu);
    }
    return sets;
}

// Problems of the whole machine come first, then those of each processor in ascending order. When
// no source lists a processor, the description has none.
ProcessorDescription ReadProcessors(const ProcessorSources& sources) {
    ProcessorDescription description;
    MachineReadings machine = ReadMachine(sources, description.problems);
    for (int cpu : machine.processors) {
        description.processors.push_back(IdentityOf(cpu, sources.root, machine, description.problems));
    }
    return description;
}
