#pragma once
// What a soak says, from its record alone: the burst (the first run's
// figure), the sustained figure (the median of the last third of the runs,
// with its interval), their ratio, when the figure first fell 5% or more
// below the burst and stayed there (placed to the second by what changed
// with it: a clock, a flag, a cooling device, this program's share of the
// machine, others' load), the peak temperature, the lowest clock of each
// kind of processor while the test ran, and a verdict with its cause:
//   "steady: sustained 99% of burst"
//   "throttled after 2 min 40 s: sustained 71% of burst, clock 1800 → 1200 MHz at 82 °C (thermal)"
// Every limit is in SOAK_LIMITS.

#include <optional>
#include <string>
#include <vector>

#include "evidence/SoakRecord.h"
#include "statistics/Descriptive.h"

struct SoakLimits {
    double slowedShare;        // a run at or below this share of the burst is slowed (5% or more below)
    double clockFallShare;     // a clock below this share of its earlier one fell
    // A fallen clock explains the slow-down when it fell by at least this
    // part of what the figure fell by.
    double clockExplainsPart;
    double tripMarginCelsius;  // a zone this close to its trip point is at it
    double othersPercent;      // others' load above this share of the machine, and this much above before
    double stealPercent;       // the same for a hypervisor's steal
    double ownShareFall;       // this program's share below this part of what it had before: said
    double atLowestShare;      // a kind at its lowest frequency in this share of the readings: said
    double confidence;         // of the sustained figure's interval
};
extern const SoakLimits SOAK_LIMITS;

// Why the figure fell, as the summary names it.
enum class SoakCause {
    None,      // steady, or nothing to judge
    Firmware,  // the firmware's flags: under-voltage, a capped or throttled clock
    Thermal,   // the clock fell with a zone at its trip point, a cooling device at work or the firmware's heat limit
    Cap,       // the clock fell without any sign of heat: a power or firmware cap
    Others,    // other programs took the processors
    Steal,     // the hypervisor did
    Hidden,    // the clock held, yet the processors did less: a host or a quota
    Unseen,    // no clock could be read to tell
};
// "thermal", "firmware", ...: the cause's key in --json and the soak file.
const char* SoakCauseKey(SoakCause cause);

// A kind of processor's clock while the test ran.
struct KindClock {
    std::string name;
    CpuNumbers cpus;
    std::optional<double> lowestMHz;
    std::optional<double> highestMHz;
    std::optional<double> floorMHz;  // the lowest frequency its policy may choose
    double atFloorShare = 0;         // of its readings, those at that lowest frequency
    int readings = 0;
};

struct SoakSummary {
    int runs = 0;            // runs made
    int deliveredRuns = 0;   // runs with a figure
    bool partial = false;
    double plannedSeconds = 0;
    double endedSeconds = 0;
    std::string unit;

    std::optional<double> burst;  // the first run's figure
    std::optional<double> sustained;
    // The median's order-statistic interval; with too few runs for the
    // confidence asked, the whole range of the runs with the lower
    // confidence it has (1 - 2^(1 - n): 94% for five, 75% for three).
    std::optional<ConfidenceInterval> sustainedInterval;
    int sustainedRuns = 0;
    std::optional<double> sustainedShare;  // sustained / burst
    std::optional<double> lowestShare;     // of any run, against the burst
    std::optional<double> highestShare;

    std::optional<double> slowdownBeganSeconds;  // none while the figure held
    std::optional<int> slowdownRun;

    std::optional<double> peakCelsius;
    std::string peakZone;  // "thermal_zone0 (cpu-thermal)"
    double peakSeconds = 0;

    std::vector<KindClock> kindClocks;
    // The clock of the kind whose clock fell most, during the first run and
    // during the sustained runs.
    std::optional<double> clockBeforeMHz;
    std::optional<double> clockAfterMHz;
    std::string clockKind;  // that kind's name, when there are several
    bool clockFell = false;
    std::optional<double> celsiusAtSlowdown;

    // This program's share of the machine before and after the slow-down,
    // and others', over the runs' spans.
    std::optional<double> ownPercentBefore;
    std::optional<double> ownPercentAfter;
    std::optional<double> otherPercentAfter;
    std::optional<double> otherPercentDuringRuns;  // over every run

    SoakCause cause = SoakCause::None;
    std::string causeText;  // "thermal", "others used 40% of the machine"
    std::string verdict;
    std::vector<std::string> notes;
};

SoakSummary SummarizeSoak(const SoakRecord& record, const SoakLimits& limits = SOAK_LIMITS);

// The kinds whose clocks a soak shows: the record's, or all processors as
// one when it has none.
std::vector<SoakKind> SoakClockKinds(const SoakRecord& record);
// A kind's clock at a sample: the lowest of its cpufreq policies, or the
// effective clock where it was measured on one of its processors.
std::optional<double> SoakKindClock(const SoakRecord& record, const SoakSample& sample, const SoakKind& kind);
// The hottest zone's temperature at a sample.
std::optional<double> SoakHottest(const SoakSample& sample);

// "40 s", "2 min", "2 min 40 s".
std::string SoakDurationText(double seconds);
// A figure as the screen shows one: one decimal below 100, whole from 100 on.
std::string SoakFigureText(double figure);

// The line of one run, once it is over:
// "run 12 at 3:40: 7120 Million Matrices/s, 92% of the first, 71 °C, 1800 MHz"
// (the hottest zone's highest reading and each kind's median clock during
// its span, fastest kind first).
std::string SoakRunLine(const SoakRecord& record, size_t runIndex);
// What the row of the test shows while the soak runs: "Run 13, 92% of first".
std::string SoakRowText(const SoakRecord& record);

// The summary for people, a line each, the verdict last; figures in the
// test's unit, temperatures in °C.
std::vector<std::string> SoakSummaryLines(const SoakSummary& summary);
