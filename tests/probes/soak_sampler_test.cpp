// The soak's sampler on made-up boards whose files change on a schedule,
// and the summary it leads to: the moment of the slow-down within a
// sample, the clocks, the temperature and the cause.

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "evidence/SoakSummary.h"
#include "probes/SoakSampler.h"
#include "support/SoakBoard.h"
#include "sysinfo/ProcessorIdentities.h"
#include "sysinfo/ProcessorKinds.h"

namespace {

using soak::Moment;

const double TOP_MHZ = 2400;
const double SOAK_SECONDS = 180;

soak::BoardParts OneCluster(bool firmwareFlags = false) {
    soak::BoardParts parts;
    parts.policies = {{{0, 1, 2, 3}, 600, TOP_MHZ}};
    parts.firmwareFlags = firmwareFlags;
    return parts;
}

Moment Steady(double t) {
    Moment moment;
    moment.policyMHz = {TOP_MHZ};
    moment.celsius = 45 + t / 10;
    return moment;
}

// Heats up, reaches its 80 °C trip point at 60 s and is held there by the
// kernel: the clock drops to 1800 MHz and the cooling device steps in.
Moment ThrottlesAtSixty(double t) {
    Moment moment = Steady(t);
    moment.celsius = std::min(80.0, 50 + t / 2);
    if (t >= 60) {
        moment.policyMHz = {1800};
        moment.coolingState = 2;
    }
    return moment;
}

// The same drop without any heat: a cap.
Moment CappedAtSixty(double t) {
    Moment moment = Steady(t);
    moment.celsius = 50;
    if (t >= 60) moment.policyMHz = {1800};
    return moment;
}

// A weak supply: from 40 s the firmware flags under-voltage (and that it
// throttles), and the clock drops on a cool board.
Moment UnderVoltageAtForty(double t) {
    Moment moment = Steady(t);
    moment.celsius = 52;
    if (t >= 40) {
        moment.policyMHz = {1200};
        moment.throttled = 0x50005;
    }
    return moment;
}

// From 50 s others take 40% of the machine from the test.
Moment OthersFromFifty(double t) {
    Moment moment = Steady(t);
    if (t >= 50) {
        moment.ownPercent = 60;
        moment.otherPercent = 40;
    }
    return moment;
}

// From 50 s the test gets 60% of the machine and the rest stays idle.
Moment QuotaFromFifty(double t) {
    Moment moment = Steady(t);
    if (t >= 50) moment.ownPercent = 60;
    return moment;
}

double ByClockAndShare(const Moment& moment) { return soak::ClockAndShare(moment, TOP_MHZ); }

struct BoardCase {
    const char* name;
    soak::Schedule schedule;
    bool firmwareFlags;
    // When the schedule slows the board. A sample's shares of the machine
    // cover the second before it: a change they show is placed one sample on.
    std::optional<double> slowdownAt;
    SoakCause cause;
    const char* verdict;  // the verdict begins so
};

TEST(SoakSampler, BoardsThatHeatThrottleOrShareSayWhenAndWhy) {
    const BoardCase cases[] = {
        {"steady", Steady, false, std::nullopt, SoakCause::None, "steady: sustained 100% of burst"},
        {"thermal", ThrottlesAtSixty, false, 60.0, SoakCause::Thermal,
         "throttled after 1 min: sustained 75% of burst, clock 2400 → 1800 MHz at 80 °C (thermal)"},
        {"cap", CappedAtSixty, false, 60.0, SoakCause::Cap,
         "throttled after 1 min: sustained 75% of burst, clock 2400 → 1800 MHz at 50 °C (a power or firmware cap"},
        {"under-voltage", UnderVoltageAtForty, true, 40.0, SoakCause::Firmware,
         "throttled after 40 s: sustained 50% of burst, clock 2400 → 1200 MHz at 52 °C (firmware: under-voltage)"},
        {"others", OthersFromFifty, false, 50.0, SoakCause::Others,
         "throttled after 51 s: sustained 60% of burst, clock held at 2400 MHz at 50 °C (others used 40% of the "
         "machine)"},
        {"quota", QuotaFromFifty, false, 50.0, SoakCause::Hidden,
         "throttled after 51 s: sustained 60% of burst, clock held at 2400 MHz at 50 °C (the processors' speed fell "
         "without a clock change: a host or a quota)"},
    };
    for (const BoardCase& c : cases) {
        ScratchDirectory root;
        soak::Board board(root.Path(), OneCluster(c.firmwareFlags));
        SoakRecord record = soak::Soak(root.Path(), board, c.schedule, ByClockAndShare, SOAK_SECONDS, {}, 6, 1.3);
        SoakSummary summary = SummarizeSoak(record);
        EXPECT_EQ(summary.verdict.rfind(c.verdict, 0), 0u) << c.name << ": " << summary.verdict;
        EXPECT_EQ(summary.cause, c.cause) << c.name;
        ASSERT_EQ(summary.slowdownBeganSeconds.has_value(), c.slowdownAt.has_value()) << c.name;
        // Within one sample of the truth.
        if (c.slowdownAt) {
            EXPECT_NEAR(*summary.slowdownBeganSeconds, *c.slowdownAt, 1.0) << c.name;
        }
        EXPECT_EQ(summary.peakCelsius.has_value(), true) << c.name;
        EXPECT_EQ(summary.kindClocks.size(), 1u) << c.name;
    }
}

TEST(SoakSampler, TheThrottlingBoardsRecordHoldsWhatTheSummaryReadsFrom) {
    ScratchDirectory root;
    soak::Board board(root.Path(), OneCluster(true));
    SoakRecord record = soak::Soak(root.Path(), board, ThrottlesAtSixty, ByClockAndShare, SOAK_SECONDS);
    ASSERT_EQ(record.policies.size(), 1u);
    EXPECT_EQ(record.policies[0].name, "policy0");
    EXPECT_EQ(FormatCpuList(record.policies[0].cpus), "0-3");
    EXPECT_EQ(record.policies[0].minimumMHz, 600);
    EXPECT_EQ(record.clockSource, "scaling_cur_freq");
    ASSERT_EQ(record.zones.size(), 1u);
    EXPECT_EQ(record.zones[0].type, "cpu-thermal");
    EXPECT_EQ(record.zones[0].tripCelsius, 80);
    ASSERT_EQ(record.coolingDevices.size(), 1u);
    EXPECT_EQ(record.coolingDevices[0].maximumState, 4);
    EXPECT_EQ(record.throttleSource, "/sys/devices/platform/soc/soc:firmware/get_throttled");
    EXPECT_TRUE(record.cannotSee.empty());

    const SoakSample& before = record.samples[59];
    const SoakSample& after = record.samples[61];
    EXPECT_EQ(before.policyMHz[0], 2400);
    EXPECT_EQ(after.policyMHz[0], 1800);
    EXPECT_EQ(after.zoneCelsius[0], 80);
    EXPECT_EQ(after.coolingStates[0], 2);
    EXPECT_EQ(after.throttleBits, 0u);
    // A second at 1800 MHz gained in time_in_state, and the whole machine to this program.
    ASSERT_EQ(after.timeInState.size(), 1u);
    ASSERT_EQ(after.timeInState[0].size(), 1u);
    EXPECT_EQ(after.timeInState[0][0].first, 1800);
    EXPECT_NEAR(after.timeInState[0][0].second, 1.0, 1e-9);
    EXPECT_NEAR(*after.ownPercent, 100, 0.5);
    EXPECT_NEAR(*after.otherPercent, 0, 0.5);
    EXPECT_FALSE(record.samples[0].ownPercent.has_value()) << "the first sample has nothing to compare with";
}

// A big.LITTLE board whose little cores sit at their lowest clock the whole
// soak: only the clock per kind shows it.
TEST(SoakSampler, LittleCoresAtTheirLowestClockAreNamed) {
    ScratchDirectory root;
    soak::BoardParts parts;
    parts.policies = {{{0, 1, 2, 3}, 408, 1416}, {{4, 5}, 408, 1800}};
    parts.processors = 6;
    soak::Board board(root.Path(), parts);
    auto schedule = [](double t) {
        Moment moment = Steady(t);
        moment.policyMHz = {408, 1800};
        moment.celsius = 50;
        return moment;
    };
    ProcessorSources rk3399{std::string(OMBRIX_FIXTURES) + "/sysinfo/kinds/rk3399", [] {
                                AllowedCpus allowed;
                                allowed.cpus = {0, 1, 2, 3, 4, 5};
                                return allowed;
                            }};
    std::vector<SoakKind> kinds;
    for (const ProcessorKind& kind : GroupKinds(ReadProcessors(rk3399), {}, 8)) kinds.push_back({KindName(kind), kind.cpus});
    ASSERT_EQ(kinds.size(), 2u);
    SoakRecord record = soak::Soak(root.Path(), board, schedule, [](const Moment&) { return 1.0; }, 120, kinds);
    SoakSummary summary = SummarizeSoak(record);

    EXPECT_EQ(summary.verdict, "steady: sustained 100% of burst");
    ASSERT_EQ(summary.kindClocks.size(), 2u);
    EXPECT_EQ(summary.kindClocks[0].name, "Cortex-A72 1800 MHz");
    EXPECT_EQ(summary.kindClocks[0].lowestMHz, 1800);
    EXPECT_EQ(summary.kindClocks[1].name, "Cortex-A53 1416 MHz");
    EXPECT_EQ(summary.kindClocks[1].lowestMHz, 408);
    EXPECT_EQ(summary.kindClocks[1].atFloorShare, 1.0);
    std::string notes;
    for (const std::string& note : summary.notes) notes += note + "\n";
    EXPECT_NE(notes.find("Cortex-A53 1416 MHz (cpu0-3) ran at its lowest frequency, 408 MHz, in 100% of the readings"),
              std::string::npos)
        << notes;
    EXPECT_EQ(notes.find("Cortex-A72"), std::string::npos) << notes;
    std::vector<std::string> lines = SoakSummaryLines(summary);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "lowest clock:     Cortex-A72 1800 MHz: 1800 MHz; Cortex-A53 1416 MHz: 408 MHz"),
              lines.end());
    // Each run's line names each kind's clock, fastest first.
    EXPECT_EQ(SoakRunLine(record, 1), "run 2 at 0:15: 1000 Million Matrices/s, 100% of the first, 50 °C, 1800/408 MHz");
}

// Nothing to read: the figures still make a summary, and what could not be
// seen is said.
TEST(SoakSampler, AMachineWithoutClockOrHeatSaysSoAndStillJudgesTheFigures) {
    ScratchDirectory root;
    SoakRecord record;
    SoakSampler sampler(SoakSamplerSources{root.Path(), nullptr, 2});
    sampler.Discover(record);
    for (int t = 0; t <= 60; t++) record.samples.push_back(sampler.Take(t));
    for (int run = 0; run < 8; run++) {
        record.runs.push_back({run + 1, 1.0 + 7 * run, 7.0 + 7 * run, run < 4 ? 100.0 : 80.0, {}});
    }
    EXPECT_EQ(record.cannotSee,
              (std::vector<std::string>{"no clock: this machine has no cpufreq, and the effective clock was not measured",
                                        "no thermal zone: no temperature", "no load: " + root.Path() + "/proc/stat is missing"}));
    EXPECT_EQ(record.clockSource, "");
    SoakSummary summary = SummarizeSoak(record);
    EXPECT_EQ(summary.verdict, "throttled after 29 s: sustained 80% of burst, clock not seen (no clock could be read to tell why)");
    EXPECT_EQ(summary.cause, SoakCause::Unseen);
    EXPECT_FALSE(summary.peakCelsius);
}

// Without cpufreq the effective clock is measured, at most every so often,
// and the processor it ran on decides the kind it stands for.
TEST(SoakSampler, TheEffectiveClockStandsInForCpufreqSparingly) {
    ScratchDirectory root;
    int measures = 0;
    SoakSamplerSources sources{root.Path(),
                               [&]() -> std::optional<EffectiveClockReading> {
                                   measures++;
                                   return EffectiveClockReading{1, 2000.0 + measures};
                               },
                               3};
    SoakSampler sampler(sources);
    SoakRecord record;
    sampler.Discover(record);
    for (int t = 0; t <= 9; t++) record.samples.push_back(sampler.Take(t));
    EXPECT_EQ(record.clockSource, "effective clock");
    EXPECT_EQ(measures, 4);  // at 0, 3, 6 and 9 s
    EXPECT_EQ(sampler.EffectiveMeasurements(), 4);
    EXPECT_EQ(record.samples[3].effectiveMHz, 2002);
    EXPECT_EQ(record.samples[3].effectiveCpu, 1);
    EXPECT_FALSE(record.samples[4].effectiveMHz);
    EXPECT_NE(record.cannotSee.front().find("measured every 3 s"), std::string::npos) << record.cannotSee.front();
}

// The machine's own sampling: a sample at once and one a second on a
// thread of its own, with this program's share of the machine.
TEST(SoakSampler, TheLiveWatchSamplesOnceASecond) {
    std::unique_ptr<SoakWatch> watch = LiveSoakWatch(LiveSoakSamplerSources(), std::nullopt);
    SoakRecord record;
    watch->Discover(record);
    watch->Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    std::vector<SoakSample> early = watch->SamplesAfter(0);
    watch->Finish(record);
    ASSERT_GE(record.samples.size(), 3u);
    EXPECT_EQ(early.size(), 3u);
    for (size_t i = 0; i < record.samples.size(); i++) EXPECT_NEAR(record.samples[i].seconds, static_cast<double>(i), 0.5);
    EXPECT_TRUE(record.samples[1].ownPercent.has_value());
    EXPECT_GT(record.samplerCpuSeconds, 0);
    EXPECT_LT(record.samplerCpuSeconds, 0.5);
    size_t count = record.samples.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(watch->SamplesAfter(0).size(), count) << "no sample after Finish";
}

}  // namespace
