// The soak's summary from runs alone: the burst, the sustained figure and
// its interval, when the figure fell and stayed, and what a few odd soaks
// (a late dip, an uneven one, one stopped early, one without figures) say.

#include <gtest/gtest.h>

#include "evidence/SoakSummary.h"

namespace {

// Builds a finished soak on a fixed 10 s grid: the run at index i is numbered i + 1 and gets the
// times 10i + 1 and 10i + 8. Expected times come from this grid: run 4 begins at 31 s, run 9 at 81
// s, or 1 min 21 s. A figure of 0 stands for a run that delivered none.
SoakRecord RunsOf(const std::vector<double>& figures) {
    SoakRecord record;
    record.settings.unit = "Million Matrices/s";
    record.plannedSeconds = 10.0 * figures.size();
    record.endedSeconds = record.plannedSeconds;
    for (size_t i = 0; i < figures.size(); i++) {
        record.runs.push_back({static_cast<int>(i + 1), 10.0 * i + 1, 10.0 * i + 8, figures[i], {"clean"}});
    }
    return record;
}

std::string Notes(const SoakSummary& summary) {
    std::string notes;
    for (const std::string& note : summary.notes) notes += note + "\n";
    return notes;
}

// The verdict is compared as a prefix and the note as a substring, so a case holds just the
// wording it is about.
struct FigureCase {
    const char* name;
    std::vector<double> figures;
    const char* verdict;
    std::optional<double> slowdownAt;
    const char* note;  // among the notes; "" for none expected
};

TEST(SoakSummary, TheVerdictFollowsTheRunsFigures) {
    // Burst is the first run and sustained the median of the last third. In the nine-run fall that
    // third is 80, 78, 80, giving 80%; in the late dip it is 100, 101, 90, whose median stays at
    // 100.
    const FigureCase cases[] = {
        {"within 5%", {100, 97, 103, 96, 98, 98}, "steady: sustained 98% of burst", std::nullopt, ""},
        {"fell at run 4 and stayed", {100, 99, 101, 80, 79, 81, 80, 78, 80},
         "throttled after 31 s: sustained 80% of burst, clock not seen (no clock could be read to tell why)", 31.0,
         ""},
        // One slow run at the very end does not make the sustained figure.
        {"late dip", {100, 100, 99, 101, 100, 100, 100, 101, 90}, "steady: sustained 100% of burst", std::nullopt,
         "the figure fell 5% or more below the burst in run 9 (1 min 21 s) and stayed there, too late to move the "
         "sustained figure"},
        {"uneven", {100, 80, 100, 80, 80, 100, 80, 80, 100},
         "uneven: runs from 80% to 100% of the first: sustained 80% of burst, clock not seen", std::nullopt, ""},
        {"first run held back", {80, 100, 100, 100}, "steady: sustained 125% of burst", std::nullopt,
         "a later run was 25% above the first"},
        {"a run without a figure", {100, 0, 100, 100}, "steady: sustained 100% of burst", std::nullopt,
         "1 run delivered no figure (run 2)"},
    };
    for (const FigureCase& c : cases) {
        SoakSummary summary = SummarizeSoak(RunsOf(c.figures));
        // rfind from position 0 can match at the start alone, which makes this a prefix test.
        EXPECT_EQ(summary.verdict.rfind(c.verdict, 0), 0u) << c.name << ": " << summary.verdict;
        EXPECT_EQ(summary.slowdownBeganSeconds, c.slowdownAt) << c.name;
        // An empty note skips the check, so notes in such a case go unexamined.
        if (*c.note != 0) {
            EXPECT_NE(Notes(summary).find(c.note), std::string::npos) << c.name << ":\n" << Notes(summary);
        }
    }
}

TEST(SoakSummary, SustainedIsTheMedianOfTheLastThirdWithItsInterval) {
    std::vector<double> figures(30, 100);
    // Index 20 is run 21, the expected slowdownRun. The last third is ten runs, and the middle
    // two, 74 and 75, give the median 74.5.
    for (size_t i = 20; i < 30; i++) figures[i] = 70 + static_cast<double>(i - 20);  // 70 ... 79
    SoakSummary summary = SummarizeSoak(RunsOf(figures));
    EXPECT_EQ(summary.burst, 100);
    EXPECT_EQ(summary.sustainedRuns, 10);
    EXPECT_EQ(summary.sustained, 74.5);
    ASSERT_TRUE(summary.sustainedInterval);
    // For ten runs the binomial tails outside the 2nd and 9th values are 2 × (1 + 10) / 1024,
    // about 2.1%. One step further in, the 3rd and 8th would cover about 89%, short of 95%.
    EXPECT_EQ(summary.sustainedInterval->low, 71);  // the 2nd and 9th of ten: 97.9%
    EXPECT_EQ(summary.sustainedInterval->high, 78);
    EXPECT_NEAR(*summary.sustainedShare, 0.745, 1e-12);
    EXPECT_EQ(summary.slowdownRun, 21);
    std::vector<std::string> lines = SoakSummaryLines(summary);
    EXPECT_EQ(lines[1], "sustained:        74.5 Million Matrices/s, the median of the last 10 runs (95% interval 71.0 to 78.0)");

    // Three sustained runs cannot give 95%: their range, with what it does give.
    summary = SummarizeSoak(RunsOf({100, 100, 100, 100, 100, 100, 70, 72, 71}));
    // With three runs even the full range misses the median when all fall on one side of it, 2 ×
    // 1/8 of the time, which leaves 75%.
    EXPECT_EQ(SoakSummaryLines(summary)[1],
              "sustained:        71.0 Million Matrices/s, the median of the last 3 runs (range 70.0 to 72.0, a 75% "
              "interval: too few runs for 95%)");
}

TEST(SoakSummary, APartialSoakAndOneWithoutFiguresSaySo) {
    SoakRecord record = RunsOf({100, 100});
    record.partial = true;
    // Overrides the matching planned and ended times from RunsOf, so that the line has a plan to
    // compare with.
    record.plannedSeconds = 600;
    record.endedSeconds = 21;
    SoakSummary summary = SummarizeSoak(record);
    EXPECT_TRUE(summary.partial);
    EXPECT_EQ(SoakSummaryLines(summary).front(),
              "partial: stopped after 21 s of 10 min; this is the summary of the 2 runs made");

    summary = SummarizeSoak(RunsOf({0, 0}));
    EXPECT_EQ(summary.verdict, "no run delivered a figure");
    EXPECT_FALSE(summary.burst);
    EXPECT_EQ(SoakSummaryLines(summary).back(), "verdict:          no run delivered a figure");
}

TEST(SoakSummary, TextsOfTimeAndOfTheRunningRow) {
    const std::pair<double, const char*> durations[] = {{0, "0 s"}, {59.4, "59 s"}, {60, "1 min"}, {160, "2 min 40 s"},
                                                        {7200, "120 min"}};
    for (const auto& [seconds, text] : durations) EXPECT_EQ(SoakDurationText(seconds), text);
    // The row names the run under way, one past those recorded. The share needs two recorded runs:
    // 7120 / 7740 is 92%.
    SoakRecord record = RunsOf({});
    EXPECT_EQ(SoakRowText(record), "Run 1");
    record = RunsOf({7740});
    EXPECT_EQ(SoakRowText(record), "Run 2");
    record = RunsOf({7740, 7120});
    EXPECT_EQ(SoakRowText(record), "Run 3, 92% of first");
    // The index counts from 0, and 0:18 is the run's later time, 10 × 1 + 8, not its start at 11
    // s.
    EXPECT_EQ(SoakRunLine(record, 1), "run 2 at 0:18: 7120 Million Matrices/s, 92% of the first");
}

}  // namespace
