// The evidence probes on the files of an ARM board (cpufreq, time-in-state,
// thermal zones, no "cpu MHz") and of an x86 virtual machine (cpuinfo only,
// steal), and the arithmetic made of them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "probes/ClockProbe.h"
#include "probes/EffectiveClock.h"
#include "probes/EvidenceRecorder.h"
#include "probes/IdleCheck.h"
#include "probes/ProcStat.h"
#include "statistics/Descriptive.h"
#include "probes/Thermal.h"
#include "evidence/Verdicts.h"
#include "support/ScratchDirectory.h"

namespace {

std::string Fixture(const std::string& path) {
    std::ifstream in(std::string(OMBRIX_FIXTURES) + "/evidence/" + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct MachineCase {
    const char* machine;
    uint64_t ownTicks;
    double otherPercent;
    double stealPercent;
    const char* frequencySource;
    std::vector<double> frequencies;
    double advertisedMHz;
    const char* governor;
    std::optional<double> secondsBelowTop;  // absent without cpufreq stats
    std::vector<std::string> zoneTypes;
};

TEST(EvidenceProbes, ReadEachMachinesFilesAndAbsentProbesStayAbsent) {
    for (const MachineCase& c : std::vector<MachineCase>{
             {"arm-board",
              290,
              7.5,
              0.0,
              "scaling_cur_freq",
              {1000.0},
              1500.0,
              "ondemand",
              0.5,
              {"cpu-thermal", "soc-thermal"}},
             {"x86-vm", 520, 50.0 / 6, 5.0, "cpuinfo", {2096.031, 2096.031}, 2096.031, "", std::nullopt, {}},
         }) {
        SCOPED_TRACE(c.machine);
        std::string root = std::string(OMBRIX_FIXTURES) + "/evidence/" + c.machine;
        std::optional<MachineTimes> before = ParseMachineTimes(Fixture(std::string(c.machine) + "/stat-before"));
        std::optional<MachineTimes> after = ParseMachineTimes(Fixture(std::string(c.machine) + "/stat-after"));
        ASSERT_TRUE(before && after);
        std::optional<LoadShares> shares = ShareOfOthers(*before, *after, c.ownTicks);
        ASSERT_TRUE(shares);
        EXPECT_NEAR(shares->otherPercent, c.otherPercent, 1e-9);
        EXPECT_NEAR(shares->stealPercent, c.stealPercent, 1e-9);

        std::optional<FrequencyReading> frequencies = ReadCurrentFrequencies(root);
        ASSERT_TRUE(frequencies);
        EXPECT_EQ(frequencies->source, c.frequencySource);
        EXPECT_EQ(frequencies->mhz, c.frequencies);
        EXPECT_EQ(ReadAdvertisedMaxMHz(root), c.advertisedMHz);
        EXPECT_EQ(ReadGovernor(root), c.governor);

        std::vector<TimeInState> times = ReadTimesInState(root);
        if (c.secondsBelowTop) {
            ASSERT_EQ(times.size(), 1u);
            TimeInState later = ParseTimeInState(Fixture(std::string(c.machine) + "/time_in_state-after"));
            EXPECT_DOUBLE_EQ(SecondsBelowTop(times[0], later), *c.secondsBelowTop);
        } else {
            EXPECT_TRUE(times.empty());
        }

        std::vector<std::string> types;
        for (const ThermalReading& zone : ReadThermalZones(root)) types.push_back(zone.type);
        EXPECT_EQ(types, c.zoneTypes);
    }
}

TEST(EvidenceProbes, ThermalZonesKnowTheirLowestSlowingTripPoint) {
    std::vector<ThermalReading> zones = ReadThermalZones(std::string(OMBRIX_FIXTURES) + "/evidence/arm-board");
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0].zone, "thermal_zone0");
    EXPECT_DOUBLE_EQ(zones[0].celsius, 61.532);
    EXPECT_EQ(zones[0].tripCelsius, 85.0);  // the active (fan) trip at 50 does not slow the processor
    EXPECT_EQ(zones[1].tripCelsius, 85.0);  // passive below critical
}

TEST(EvidenceProbes, MalformedOrMissingTextsReadAsNothing) {
    EXPECT_FALSE(ParseMachineTimes(""));
    EXPECT_FALSE(ParseMachineTimes("intr 1 2 3\n"));
    // A kernel that stops after idle: the later fields are zero.
    std::optional<MachineTimes> old = ParseMachineTimes("cpu 10 0 5 100\n");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->Total(), 115u);
    EXPECT_EQ(old->steal, 0u);
    EXPECT_FALSE(ShareOfOthers(*old, *old, 0));  // no time passed
    EXPECT_TRUE(ParseTimeInState("").empty());
    EXPECT_TRUE(ParseCpuinfoMHz(Fixture("arm-board/proc/cpuinfo")).empty());
    EXPECT_FALSE(ReadCurrentFrequencies("/nonexistent"));
    EXPECT_FALSE(ReadAdvertisedMaxMHz("/nonexistent"));
    EXPECT_TRUE(ReadThermalZones("/nonexistent").empty());
}

TEST(EvidenceProbes, AProcessStatTextIsReadPastANameWithSpacesAndParentheses) {
    std::string stat = "4242 (my (odd) name) R 1 4242 4242 0 -1 4194304 100 0 0 0 250 40 0 0 20 0 1 0 99 1000 10";
    EXPECT_EQ(ParseProcessTicks(stat), 290u);
    EXPECT_EQ(ParseProcessName(stat), "my (odd) name");
    EXPECT_FALSE(ParseProcessTicks("4242 (cut short) R 1 2"));
}

TEST(EvidenceProbes, OwnTimeAboveTheMachinesBusyTimeCountsAsNoOthers) {
    // Sampled ticks can put this program above what the machine accounted.
    MachineTimes before, after;
    after.user = 100;
    after.idle = 100;
    std::optional<LoadShares> shares = ShareOfOthers(before, after, 120);
    ASSERT_TRUE(shares);
    EXPECT_EQ(shares->otherPercent, 0);
}

// Any user names their processes: a name that would act on the terminal of
// whoever runs the check is shown, never acted on; the figures say what they
// are a share of.
TEST(EvidenceProbes, BusyMachineTextShowsProcessNamesHarmlessly) {
    IdleReport report{34.4, {{"\x1b]0;OWNED\x07\x1b[2J", 92}, {"cc1plus", 41.2}}};
    EXPECT_EQ(BusyMachineText(report),
              "Others use 34% of the machine (busiest, in % of one processor: \\x1b]0;OWNED\\x07\\x1b[2J 92%, "
              "cc1plus 41%)");
}

// A probe that is there but cannot be read is never taken for a quiet
// machine: the run says why and is not called clean.
TEST(EvidenceProbes, ARunWhoseLoadCannotBeReadIsUnverified) {
    std::string ownStat = "/proc/" + std::to_string(getpid()) + "/stat";
    std::string realStat = ReadFileText("/proc/stat");
    struct Case {
        const char* what;
        std::function<void(const ScratchDirectory&)> make;
        std::string reason;  // after "others' load could not be read: "
    };
    const Case cases[] = {
        {"an empty /proc/stat", [](const ScratchDirectory& root) { WriteFileText(root.File("proc/stat"), ""); },
         "/proc/stat holds no processor times"},
        {"a /proc/stat that does not advance",
         [&](const ScratchDirectory& root) { WriteFileText(root.File("proc/stat"), realStat); },
         "/proc/stat did not advance"},
        {"a /proc/stat that cannot be read",
         [](const ScratchDirectory& root) { std::filesystem::create_directory(root.File("proc/stat")); },
         "Is a directory"},
        {"this process's own times missing",
         [&](const ScratchDirectory& root) {
             WriteFileText(root.File("proc/stat"), realStat);
             std::filesystem::remove(root.File(ownStat.substr(1)));
         },
         ownStat + " is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory root;
        std::filesystem::create_directories(root.File(ownStat.substr(1, ownStat.rfind('/') - 1)));
        WriteFileText(root.File(ownStat.substr(1)), ReadFileText(ownStat));
        c.make(root);
        EvidenceRecorder recorder(root.Path());
        recorder.BeginRun(10, 1);
        RunEvidence run = recorder.EndRun(1.0, {});
        EXPECT_FALSE(run.otherLoadPercent);
        ASSERT_EQ(run.unreadable.size(), 1u);
        EXPECT_EQ(run.unreadable[0].rfind("others' load could not be read: ", 0), 0u) << run.unreadable[0];
        EXPECT_NE(run.unreadable[0].find(c.reason), std::string::npos) << run.unreadable[0];
        EXPECT_EQ(JudgeRun(run).verdicts, std::vector<Verdict>{Verdict::Unverified});
    }
}

TEST(EvidenceProbes, SpreadOfIterations) {
    std::optional<Spread> spread = SpreadOf({110, 90, 100});
    ASSERT_TRUE(spread);
    EXPECT_EQ(spread->median, 100);
    EXPECT_EQ(spread->minimum, 90);
    EXPECT_EQ(spread->maximum, 110);
    EXPECT_NEAR(spread->cvPercent, 10.0, 1e-9);
    EXPECT_EQ(SpreadOf({1, 2, 3, 4})->median, 2.5);
    EXPECT_FALSE(SpreadOf({5}));
}

TEST(EvidenceProbes, TheEffectiveClockIsAPlausibleFrequency) {
    double mhz = MeasureEffectiveClockMHz();
    // From a slow board under emulation to the fastest desktop.
    EXPECT_GT(mhz, 10);
    EXPECT_LT(mhz, 10000);
}

}  // namespace
