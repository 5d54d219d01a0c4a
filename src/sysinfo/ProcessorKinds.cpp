/*
 * Sorts online processors into kinds and puts those kinds into words. GroupKinds takes the groups
 * of equal identity, cuts each where measured speeds drop too far, and orders all the pieces in
 * one list. DescribeKinds and KindName both build on IdentityText, so a kind reads alike in the
 * summary line and in a placement. ClassNote searches the list it is given for the first class of
 * the same identity, so it needs the complete list to state a relative speed.
 */
#include "sysinfo/ProcessorKinds.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "statistics/Descriptive.h"

namespace {

// Name, hybrid kind, highest frequency and capacity, of a processor or a kind.
template <class Described>
auto IdentityKey(const Described& described) {
    // std::tie holds references, so the key copies nothing and must not outlive the object
    // described. Two empty optionals compare equal, so processors that both lack a frequency can
    // still match. A member added here must also be copied where IdentityGroups creates a kind, or
    // the new kind would not match its own processor.
    return std::tie(described.name, described.hybridKind, described.maxMHz, described.capacity);
}

template <class A, class B>
bool SameIdentity(const A& a, const B& b) {
    return IdentityKey(a) == IdentityKey(b);
}

// The online processors by identity, in the order each identity first appears.
std::vector<ProcessorKind> IdentityGroups(const ProcessorDescription& description) {
    std::vector<ProcessorKind> groups;
    for (const ProcessorIdentity& processor : description.processors) {
        if (!processor.online) continue;
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const ProcessorKind& kind) { return SameIdentity(kind, processor); });
        if (group == groups.end()) {
            groups.push_back({processor.name, processor.hybridKind, processor.maxMHz, processor.capacity, {}});
            // push_back may move the elements and invalidate group, so it is taken again.
            group = groups.end() - 1;
        }
        group->cpus.push_back(processor.cpu);
    }
    return groups;
}

ProcessorKind ClassOf(const ProcessorKind& identity, CpuNumbers cpus, const ProcessorSpeeds& speeds) {
    ProcessorKind kind = identity;
    // SplitBySpeed hands the numbers over in order of speed; CpuNumbers must be ascending.
    std::sort(cpus.begin(), cpus.end());
    kind.cpus = cpus;
    std::vector<double> figures;
    for (int cpu : cpus) {
        auto found = speeds.find(cpu);
        // Processors without a measurement stay in the class but do not weigh on its median.
        if (found != speeds.end()) figures.push_back(found->second);
    }
    kind.speed = Median(figures);
    return kind;
}

// Walking from the fastest processor down, a processor slower than its
// class's fastest by more than the threshold starts the next class.
std::vector<ProcessorKind> SplitBySpeed(const ProcessorKind& identity, const ProcessorSpeeds& speeds,
                                        double speedClassPercent) {
    std::vector<std::pair<double, int>> measured;
    CpuNumbers unmeasured;
    for (int cpu : identity.cpus) {
        auto found = speeds.find(cpu);
        if (found != speeds.end()) {
            measured.push_back({found->second, cpu});
        } else {
            unmeasured.push_back(cpu);
        }
    }
    // With nothing measured the identity stays whole and keeps speedClasses at 1, so no class note
    // is printed.
    if (measured.empty()) return {ClassOf(identity, identity.cpus, speeds)};
    // Sorting through reverse iterators puts the fastest first. Equal speeds come with the higher
    // number first, which ClassOf undoes.
    std::sort(measured.rbegin(), measured.rend());
    std::vector<CpuNumbers> members;
    double classTop = 0;
    for (const auto& [speed, cpu] : measured) {
        // The comparison is with the top of the class and not with the previous processor, so
        // small steps cannot add up unnoticed. At 10 percent, speeds 100, 95, 89 and 85 give {100,
        // 95} and {89, 85}: 89 lies 11 below 100, while 85 lies 4 below the new top and 8.9 is
        // allowed. A gap of exactly the threshold does not split.
        if (members.empty() || classTop - speed > classTop * speedClassPercent / 100) {
            members.emplace_back();
            classTop = speed;
        }
        members.back().push_back(cpu);
    }
    // Appended last so that the measured classes keep the lower numbers. It counts as a class: one
    // measured class and this one make two.
    if (!unmeasured.empty()) members.push_back(unmeasured);
    std::vector<ProcessorKind> classes;
    for (const CpuNumbers& cpus : members) {
        classes.push_back(ClassOf(identity, cpus, speeds));
        // The size after push_back is the number counted from one.
        classes.back().speedClass = static_cast<int>(classes.size());
        classes.back().speedClasses = static_cast<int>(members.size());
    }
    return classes;
}

// What orders kinds, most telling first; larger is faster.
using OrderKey = std::optional<double> (*)(const ProcessorKind&);

std::optional<double> SpeedKey(const ProcessorKind& kind) { return kind.speed; }
std::optional<double> CapacityKey(const ProcessorKind& kind) {
    return kind.capacity ? std::optional<double>(*kind.capacity) : std::nullopt;
}
// A kind without a hybrid kind has no key here, which drops this criterion for the whole list.
std::optional<double> HybridKey(const ProcessorKind& kind) {
    if (kind.hybridKind.empty()) return std::nullopt;
    return kind.hybridKind == "performance" ? 1.0 : 0.0;
}
std::optional<double> MaxMHzKey(const ProcessorKind& kind) {
    return kind.maxMHz ? std::optional<double>(*kind.maxMHz) : std::nullopt;
}

// The position in this array is the priority.
const OrderKey ORDER_KEYS[] = {SpeedKey, CapacityKey, HybridKey, MaxMHzKey};

// Only the keys every kind has order them, so that the order is one order.
void FastestFirst(std::vector<ProcessorKind>& kinds) {
    std::vector<OrderKey> keys;
    for (OrderKey key : ORDER_KEYS) {
        // Using a key only for pairs that both have it could form a circle: A before B by speed, B
        // before C and C before A by capacity, when C was not measured. std::stable_sort needs a
        // consistent order.
        if (std::all_of(kinds.begin(), kinds.end(), [key](const ProcessorKind& kind) { return key(kind).has_value(); }))
            keys.push_back(key);
    }
    std::stable_sort(kinds.begin(), kinds.end(), [&keys](const ProcessorKind& a, const ProcessorKind& b) {
        for (OrderKey key : keys) {
            if (*key(a) != *key(b)) return *key(a) > *key(b);
        }
        // Ties keep their incoming order. Classes of one identity share every key but speed, so
        // they stay in class order when speed is not used.
        return false;
    });
}

// "(class 2 of 2, 80% speed)" for a processor class of a split identity.
std::string ClassNote(const ProcessorKind& kind, const std::vector<ProcessorKind>& kinds) {
    if (kind.speedClasses < 2) return "";
    std::string note = " (class " + std::to_string(kind.speedClass) + " of " + std::to_string(kind.speedClasses);
    // Finds the class that the percentage refers to: a median of 80 against 100 gives "80% speed".
    auto fastest = std::find_if(kinds.begin(), kinds.end(), [&](const ProcessorKind& other) {
        return other.speedClass == 1 && SameIdentity(other, kind);
    });
    if (!kind.speed) {
        note += ", not measured";
    } else if (kind.speedClass > 1 && fastest != kinds.end() && fastest->speed && *fastest->speed > 0) {
        note += ", " + std::to_string(static_cast<int>(std::lround(*kind.speed / *fastest->speed * 100))) + "% speed";
    }
    return note + ")";
}

// The name may only be left out when a hybrid kind is set, or the label could come out empty;
// OneHybridModel ensures that for DescribeKinds.
std::string IdentityText(const ProcessorKind& kind, bool withName) {
    std::vector<std::string> words;
    if (withName) words.push_back(kind.name.empty() ? "unknown processor" : kind.name);
    if (!kind.hybridKind.empty()) words.push_back(kind.hybridKind);
    if (kind.maxMHz) words.push_back(std::to_string(*kind.maxMHz) + " MHz");
    std::string label;
    for (const std::string& word : words) label += (label.empty() ? "" : " ") + word;
    return label;
}

std::string KindLabel(const ProcessorKind& kind, bool withName, const std::vector<ProcessorKind>& kinds) {
    return IdentityText(kind, withName) + ClassNote(kind, kinds);
}

// A hybrid part names one model for both of its kinds of core: said once.
bool OneHybridModel(const std::vector<ProcessorKind>& kinds) {
    return std::all_of(kinds.begin(), kinds.end(), [&](const ProcessorKind& kind) {
        return !kind.hybridKind.empty() && kind.name == kinds.front().name && !kind.name.empty();
    });
}

}  // namespace

std::vector<ProcessorKind> GroupKinds(const ProcessorDescription& description, const ProcessorSpeeds& speeds,
                                      double speedClassPercent) {
    std::vector<ProcessorKind> kinds;
    for (const ProcessorKind& identity : IdentityGroups(description)) {
        for (ProcessorKind& kind : SplitBySpeed(identity, speeds, speedClassPercent)) kinds.push_back(kind);
    }
    // Ordering waits until all identities are split, so a slow class of one can fall behind
    // another identity.
    FastestFirst(kinds);
    return kinds;
}

std::string DescribeKinds(const std::vector<ProcessorKind>& kinds) {
    // Needed before the next steps: OneHybridModel is true for an empty list, and front() would
    // then have no element.
    if (kinds.empty()) return "";
    bool oneModel = OneHybridModel(kinds);
    std::string line = oneModel ? kinds.front().name + ": " : "";
    for (size_t i = 0; i < kinds.size(); i++) {
        if (i > 0) line += " + ";
        line += std::to_string(kinds[i].cpus.size()) + "× " + KindLabel(kinds[i], !oneModel, kinds);
    }
    return line;
}

std::string KindName(const ProcessorKind& kind) {
    std::string name = IdentityText(kind, true);
    if (kind.speedClasses < 2) return name;
    return name + ", class " + std::to_string(kind.speedClass) + " of " + std::to_string(kind.speedClasses);
}

// IdentityGroups puts each processor into one group, so at most one kind from GroupKinds matches.
// Offline processors belong to none and give -1.
int KindOf(const std::vector<ProcessorKind>& kinds, int cpu) {
    for (size_t i = 0; i < kinds.size(); i++) {
        if (ContainsCpu(kinds[i].cpus, cpu)) return static_cast<int>(i);
    }
    return -1;
}
