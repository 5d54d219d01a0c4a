// Processor identities and kinds read from recorded trees of real machines
// (tests/fixtures/sysinfo/kinds/<machine>), and from small broken trees
// written by the tests: missing, truncated and garbage files.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "evidence/Verdicts.h"
#include "support/ScratchDirectory.h"
#include "sysinfo/CoreNames.h"
#include "sysinfo/ProcessorKinds.h"

namespace {

// The same ReadProcessors that describes the live machine reads below this root, so a recorded
// tree goes through the same code as a real one.
std::string Machine(const std::string& name) { return std::string(OMBRIX_FIXTURES) + "/sysinfo/kinds/" + name; }

// Every processor up to 63 may be used.
AllowedCpus AllAllowed() {
    // The list may be longer than the machine. The allowed set that comes out is cut down to the
    // processors found, so a tree with processors 0-3 yields "0-3" and not "0-63".
    AllowedCpus allowed;
    for (int cpu = 0; cpu < 64; cpu++) allowed.cpus.push_back(cpu);
    return allowed;
}

// The part of a ProcessorKind that the table compares, with the processor numbers as list text
// such as "4-5" so that expected rows stay short.
struct KindRow {
    std::string name;
    std::string cpus;
};

// Keeps the order of the kinds, so comparing rows also checks which kind is put first.
std::vector<KindRow> Rows(const std::vector<ProcessorKind>& kinds) {
    std::vector<KindRow> rows;
    for (const ProcessorKind& kind : kinds) rows.push_back({kind.name, FormatCpuList(kind.cpus)});
    return rows;
}

// Comparing two vectors of rows needs this, and argument-dependent lookup finds it because it sits
// in KindRow's own namespace.
bool operator==(const KindRow& a, const KindRow& b) { return a.name == b.name && a.cpus == b.cpus; }
// GoogleTest finds this overload the same way and prints a row as Cortex-A76 [4-5] instead of raw
// bytes.
void PrintTo(const KindRow& row, std::ostream* out) { *out << row.name << " [" << row.cpus << "]"; }

struct MachineCase {
    const char* machine;
    // Measured speed by processor number. When it is empty, no kind is split by speed and the
    // summary shows no classes.
    ProcessorSpeeds speeds;
    std::vector<KindRow> kinds;  // fastest first
    const char* summary;
};

TEST(ProcessorKinds, RecordedMachinesGiveTheirKindsFastestFirst) {
    // The table uses the shared threshold, not a number of its own, so a change there can move
    // these rows: 3159 against 3954 (about 20% slower) must split into two classes, while 3900
    // against 3954 (about 1.4% slower) must stay one.
    const double threshold = VERDICT_THRESHOLDS.speedClassPercent;
    // The vector is a temporary, but the range-based for keeps it alive until the loop ends. The
    // two Cortex-A76 pairs of the rk3588 stay apart even without speeds, as 2400 and 2256 MHz. In
    // its second row, processors 0-2 measure 99 to 101 and stay together, while processor 3 at 70
    // becomes a class of its own at 70% speed.
    for (const MachineCase& c : std::vector<MachineCase>{
             {"rk3588",
              {},
              {{"Cortex-A76", "4-5"}, {"Cortex-A76", "6-7"}, {"Cortex-A55", "0-3"}},
              "2× Cortex-A76 2400 MHz + 2× Cortex-A76 2256 MHz + 4× Cortex-A55 1800 MHz"},
             // One little core measured well below its siblings forms a class of its own.
             {"rk3588",
              {{0, 100}, {1, 101}, {2, 99}, {3, 70}, {4, 250}, {5, 251}, {6, 240}, {7, 241}},
              {{"Cortex-A76", "4-5"}, {"Cortex-A76", "6-7"}, {"Cortex-A55", "0-2"}, {"Cortex-A55", "3"}},
              "2× Cortex-A76 2400 MHz + 2× Cortex-A76 2256 MHz + 3× Cortex-A55 1800 MHz (class 1 of 2) + "
              "1× Cortex-A55 1800 MHz (class 2 of 2, 70% speed)"},
             {"rk3399",
              {},
              {{"Cortex-A72", "4-5"}, {"Cortex-A53", "0-3"}},
              "2× Cortex-A72 1800 MHz + 4× Cortex-A53 1416 MHz"},
             // No cpu_capacity: the highest frequency orders the kinds.
             {"s922x",
              {},
              {{"Cortex-A73", "2-5"}, {"Cortex-A53", "0-1"}},
              "4× Cortex-A73 2208 MHz + 2× Cortex-A53 1896 MHz"},
             {"raspberry-pi-4-armhf", {}, {{"Cortex-A72", "0-3"}}, "4× Cortex-A72 1500 MHz"},
             {"x86-hybrid-i7-1260p",
              {},
              {{"12th Gen Intel(R) Core(TM) i7-1260P", "0-7"}, {"12th Gen Intel(R) Core(TM) i7-1260P", "8-15"}},
              "12th Gen Intel(R) Core(TM) i7-1260P: 8× performance 4700 MHz + 8× efficiency 3400 MHz"},
             {"x86-vm-epyc", {}, {{"AMD EPYC", "0-1"}}, "2× AMD EPYC"},
             // This machine as measured: processor 1 runs the integer loop 25% faster.
             {"x86-vm-epyc",
              {{0, 3159}, {1, 3954}},
              {{"AMD EPYC", "1"}, {"AMD EPYC", "0"}},
              "1× AMD EPYC (class 1 of 2) + 1× AMD EPYC (class 2 of 2, 80% speed)"},
             {"x86-vm-epyc", {{0, 3900}, {1, 3954}}, {{"AMD EPYC", "0-1"}}, "2× AMD EPYC"},
         }) {
        // Some machines appear in more than one row, so use the kinds printed with a failure to
        // tell which row it was.
        SCOPED_TRACE(c.machine);
        ProcessorDescription description = ReadProcessors({Machine(c.machine), AllAllowed});
        // A value that is merely absent, such as cpu_capacity on the s922x, must not count as a
        // problem. Only the broken trees below may give problem lines.
        EXPECT_EQ(description.problems, std::vector<std::string>{});
        std::vector<ProcessorKind> kinds = GroupKinds(description, c.speeds, threshold);
        EXPECT_EQ(Rows(kinds), c.kinds);
        // Both kinds of the hybrid machine have the same name, so the rows differ in their
        // processors alone. The summary tells them apart, with the shared name once in front and
        // performance or efficiency behind each count.
        EXPECT_EQ(DescribeKinds(kinds), c.summary);
    }
}

// Checks the numbers of single processors before any grouping, which the summaries above would
// hide.
TEST(ProcessorKinds, EachProcessorKeepsItsOwnNumbers) {
    ProcessorDescription board = ReadProcessors({Machine("rk3588"), AllAllowed});
    // Stops the test if processors are missing, since the lines below index the vector.
    ASSERT_EQ(board.processors.size(), 8u);
    const ProcessorIdentity& big = board.processors[4];
    EXPECT_EQ(big.implementer, 0x41u);
    EXPECT_EQ(big.part, 0xd0bu);
    EXPECT_EQ(big.variant, 0x4u);
    EXPECT_EQ(big.revision, 0u);
    EXPECT_EQ(big.capacity, 1024);
    EXPECT_EQ(big.maxMHz, 2400);
    // The little core has variant 0x2 where the big one has 0x4, so the numbers of one block must
    // not be spread over all processors.
    EXPECT_EQ(board.processors[0].variant, 0x2u);

    ProcessorDescription hybrid = ReadProcessors({Machine("x86-hybrid-i7-1260p"), AllAllowed});
    // Processors 7 and 8 lie on either side of the border between 0-7 and 8-15, so a border that
    // is off by one shows up here.
    EXPECT_EQ(hybrid.processors[7].hybridKind, "performance");
    EXPECT_EQ(hybrid.processors[8].hybridKind, "efficiency");
    // An x86 processor is known by its model name and has no ARM part number, so the part stays
    // unset.
    EXPECT_FALSE(hybrid.processors[8].part);
}

TEST(ProcessorKinds, CoreNamesComeFromTheTableOrShowTheNumbers) {
    EXPECT_EQ(CoreName(0x41, 0xc07), "Cortex-A7");
    EXPECT_EQ(CoreName(0x41, 0xd4f), "Neoverse V2");
    // The implementer is known but the part is not in the table. The fallback shows both numbers
    // in hexadecimal, so two unlisted cores can still be told apart.
    EXPECT_EQ(CoreName(0x41, 0xd99), "0x41:0xd99");
    EXPECT_EQ(CoreName(0x51, 0x804), "0x51:0x804");
}

// The part is text rather than a number so that a case can pass garbage such as "0xzz". The empty
// line at the end closes the block, so blocks can simply be joined.
std::string ArmBlock(int processor, const char* part) {
    return "processor\t: " + std::to_string(processor) + "\nBogoMIPS\t: 48.00\nCPU implementer\t: 0x41\n" +
           "CPU architecture: 8\nCPU variant\t: 0x0\nCPU part\t: " + part + "\nCPU revision\t: 4\n\n";
}

// Has no leading slash because the cases use it for paths below the scratch root.
const char CPU[] = "sys/devices/system/cpu/";

// The summary counts online processors, while the allowed list may also hold an offline one: with
// 0-2 present and 0-1 online, the summary says 2× but the allowed list is 0-2.
struct BrokenCase {
    const char* what;
    std::map<std::string, std::string> files;  // path under the root -> text
    // A plain function pointer, to which a lambda without captures converts, so a case can state
    // its own affinity in place.
    AllowedCpus (*allowed)();
    const char* summary;
    const char* online;
    const char* allowedList;
    std::vector<std::string> problems;  // each found in one problem line, in order
};

TEST(ProcessorKinds, BrokenTreesGiveClearValuesAndSayWhy) {
    // In the garbage case the online file cannot be read, so the processors come from cpuinfo.
    // Processor 0 keeps its unlisted part 0xd99, and processor 1 loses the part 0xzz and becomes
    // unknown. That single bad part gives two problem lines: one for the value, one for the
    // processor left without an identity.
    for (const BrokenCase& c : std::vector<BrokenCase>{
             {"nothing at all", {}, AllAllowed, "", "", "", {}},
             {"only sysfs: the processors without names",
              {{std::string(CPU) + "online", "0-3\n"}},
              AllAllowed,
              "4× unknown processor",
              "0-3",
              "0-3",
              {}},
             {"cpuinfo lists a processor that is offline",
              {{"proc/cpuinfo", ArmBlock(0, "0xd03") + ArmBlock(1, "0xd03") + ArmBlock(2, "0xd03")},
               {std::string(CPU) + "online", "0-1\n"},
               {std::string(CPU) + "present", "0-2\n"}},
              AllAllowed,
              "2× Cortex-A53",
              "0-1",
              "0-2",
              {}},
             {"an offline processor known from its own online file",
              {{"proc/cpuinfo", ArmBlock(0, "0xd03") + ArmBlock(1, "0xd03")},
               {std::string(CPU) + "cpu1/online", "0\n"}},
              AllAllowed,
              "1× Cortex-A53",
              "0",
              "0-1",
              {}},
             {"cpuinfo cut short in the second block",
              {{"proc/cpuinfo", ArmBlock(0, "0xd08") + "processor\t: 1\nBogoMIPS\t: 48.00\nCPU implem"}},
              AllAllowed,
              "1× Cortex-A72 + 1× unknown processor",
              "0-1",
              "0-1",
              {"processor 1 gives no CPU implementer and part"}},
             {"cpuinfo without the block of an online processor",
              {{"proc/cpuinfo", ArmBlock(0, "0xd08")}, {std::string(CPU) + "online", "0-1\n"}},
              AllAllowed,
              "1× Cortex-A72 + 1× unknown processor",
              "0-1",
              "0-1",
              {"no block for processor 1"}},
             {"garbage values",
              {{"proc/cpuinfo", ArmBlock(0, "0xd99") + ArmBlock(1, "0xzz") + "processor\t: two\n"},
               {std::string(CPU) + "online", "0-x\n"},
               {std::string(CPU) + "cpu0/cpu_capacity", "lots\n"},
               {std::string(CPU) + "cpufreq/policy0/related_cpus", "0 1\n"},
               {std::string(CPU) + "cpufreq/policy0/cpuinfo_max_freq", "fast\n"}},
              AllAllowed,
              "1× 0x41:0xd99 + 1× unknown processor",
              "0-1",
              "0-1",
              {"'processor\t: two' names no processor", "online: '0-x' is neither a processor number nor a range",
               "cpuinfo_max_freq: 'fast' is not a whole number", "cpu0/cpu_capacity: 'lots' is not a whole number",
               "CPU part '0xzz' is not a number", "processor 1 gives no CPU implementer and part"}},
             {"an older kernel names the core once, after the last block",
              {{"proc/cpuinfo",
                "Processor\t: ARMv7 Processor rev 10 (v7l)\nprocessor\t: 0\nBogoMIPS\t: 790.52\n\nprocessor\t: 1\n"
                "BogoMIPS\t: 790.52\n\nFeatures\t: swp half thumb fastmult vfp edsp neon vfpv3 tls\n"
                "CPU implementer\t: 0x41\nCPU architecture: 7\nCPU variant\t: 0x2\nCPU part\t: 0xc09\n"
                "CPU revision\t: 10\n\nHardware\t: Freescale i.MX 6Quad\n"}},
              AllAllowed,
              "2× Cortex-A9",
              "0-1",
              "0-1",
              {}},
             {"a process confined to one processor",
              {{"proc/cpuinfo", ArmBlock(0, "0xd03") + ArmBlock(1, "0xd03")}},
              [] {
                  // The affinity narrows the allowed list alone: both processors still count as
                  // online and the summary still names two.
                  return AllowedCpus{{1}, ""};
              },
              "2× Cortex-A53",
              "0-1",
              "1",
              {}},
             {"an affinity that cannot be queried counts every processor as allowed",
              {{"proc/cpuinfo", ArmBlock(0, "0xd03") + ArmBlock(1, "0xd03")}},
              [] {
                  // The error text becomes a problem line, and the empty list is not taken to mean
                  // that nothing is allowed.
                  return AllowedCpus{{}, "sched_getaffinity: Invalid argument"};
              },
              "2× Cortex-A53",
              "0-1",
              "0-1",
              {"sched_getaffinity: Invalid argument"}},
         }) {
        SCOPED_TRACE(c.what);
        // Each case gets a new root, so no file of an earlier case is left to be read.
        ScratchDirectory root;
        for (const auto& [path, text] : c.files) {
            // Paths such as cpufreq/policy0/related_cpus are nested, so their directories must
            // exist before the file is written.
            std::filesystem::create_directories(std::filesystem::path(root.File(path)).parent_path());
            WriteFileText(root.File(path), text);
        }
        ProcessorDescription description = ReadProcessors({root.Path(), c.allowed});
        // Without speeds nothing is split by class, so the threshold of 10 decides nothing here.
        EXPECT_EQ(DescribeKinds(GroupKinds(description, {}, 10)), c.summary);
        ProcessorSets sets = description.Sets();
        EXPECT_EQ(FormatCpuList(sets.online), c.online);
        EXPECT_EQ(FormatCpuList(sets.allowed), c.allowedList);
        // Must stop on a mismatch, because the loop below uses the same index for both lists. A
        // surplus problem line fails here too.
        ASSERT_EQ(description.problems.size(), c.problems.size()) << ::testing::PrintToString(description.problems);
        for (size_t i = 0; i < c.problems.size(); i++) {
            // Looks for a part of the line, so the text around it may change freely.
            EXPECT_NE(description.problems[i].find(c.problems[i]), std::string::npos) << description.problems[i];
        }
    }
}

TEST(ProcessorKinds, UnmeasuredProcessorsOfAMeasuredIdentityStandApart) {
    ProcessorDescription description = ReadProcessors({Machine("rk3399"), AllAllowed});
    // Processors 2 and 3 have no speed. They share the identity of 0 and 1 but are neither merged
    // with them nor given a percentage: they form the last class, marked as not measured.
    std::vector<ProcessorKind> kinds = GroupKinds(description, {{0, 100}, {1, 100}, {4, 300}, {5, 300}}, 10);
    EXPECT_EQ(DescribeKinds(kinds),
              "2× Cortex-A72 1800 MHz + 2× Cortex-A53 1416 MHz (class 1 of 2) + "
              "2× Cortex-A53 1416 MHz (class 2 of 2, not measured)");
    // KindOf gives the index in the fastest-first list: 4-5 are kind 0, 0-1 are kind 1 and 2-3 are
    // kind 2.
    EXPECT_EQ(KindOf(kinds, 3), 2);
    // No kind holds processor 9, which gives -1 rather than an index.
    EXPECT_EQ(KindOf(kinds, 9), -1);
}

TEST(ProcessorKinds, ThisMachineDescribesItself) {
    // Reads the machine that runs the test. Its hardware is not known in advance, so the checks
    // ask only that something is found.
    ProcessorDescription description = ReadProcessors(LiveProcessorSources());
    ASSERT_FALSE(description.processors.empty());
    ProcessorSets sets = description.Sets();
    EXPECT_FALSE(sets.online.empty());
    // The test itself is running on some processor, so at least one must be allowed.
    EXPECT_FALSE(sets.allowed.empty());
    EXPECT_FALSE(DescribeKinds(GroupKinds(description, {}, 10)).empty());
}

}  // namespace
