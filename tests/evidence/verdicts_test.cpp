// The verdicts against the one threshold table: each finding on its own,
// just inside and just past its limit, and several at once.

#include "evidence/Verdicts.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A clean run of two workers on a 1500 MHz board with one thermal zone.
RunEvidence CleanRun() {
    RunEvidence run;
    run.spanSeconds = 3;
    run.workerSpan = true;
    run.otherLoadPercent = 1.0;
    run.stealPercent = 0.0;
    run.workerShares = {{0, 99.5}, {1, 98.0}};
    run.clock.advertisedMaxMHz = 1500;
    run.clock.frequencySource = "scaling_cur_freq";
    run.clock.minimumMHz = 1500;
    run.clock.meanMHz = 1500;
    run.clock.secondsBelowTop = 0;
    run.clock.effectiveBeforeMHz = 1498;
    run.clock.effectiveAfterMHz = 1497;
    run.thermal = {{"thermal_zone0", "cpu-thermal", 50, 60, 58, 85.0}};
    return run;
}

struct VerdictCase {
    const char* what;
    std::function<void(RunEvidence&)> change;
    std::vector<Verdict> verdicts;
};

TEST(Verdicts, EachFindingAgainstItsLimit) {
    using V = Verdict;
    for (const VerdictCase& c : std::vector<VerdictCase>{
             {"as measured", [](RunEvidence&) {}, {V::Clean}},
             {"others at the limit", [](RunEvidence& r) { r.otherLoadPercent = 5.0; }, {V::Clean}},
             {"others past it", [](RunEvidence& r) { r.otherLoadPercent = 5.1; }, {V::Noisy}},
             {"steal past it", [](RunEvidence& r) { r.stealPercent = 6; }, {V::Noisy}},
             {"a worker at 95%", [](RunEvidence& r) { r.workerShares[1].percent = 95.0; }, {V::Clean}},
             {"a worker preempted", [](RunEvidence& r) { r.workerShares[1].percent = 80.0; }, {V::Noisy}},
             {"twice the workers of the processors, each at half",
              [](RunEvidence& r) {
                  r.fairSharePercent = 50;
                  r.workerShares = {{0, 49.0}, {1, 48.0}, {2, 49.5}, {3, 48.5}};
              },
              {V::Clean}},
             {"twice the workers, one squeezed",
              [](RunEvidence& r) {
                  r.fairSharePercent = 50;
                  r.workerShares = {{0, 49.0}, {1, 40.0}};
              },
              {V::Noisy}},
             {"clock at 97.3%", [](RunEvidence& r) { r.clock.minimumMHz = 1460; }, {V::Clean}},
             {"clock at 93%", [](RunEvidence& r) { r.clock.minimumMHz = 1400; }, {V::Throttled}},
             {"measured clock low after", [](RunEvidence& r) { r.clock.effectiveAfterMHz = 1200; }, {V::Throttled}},
             {"below top 0.05 s of 3", [](RunEvidence& r) { r.clock.secondsBelowTop = 0.05; }, {V::Clean}},
             {"below top 0.5 s of 3", [](RunEvidence& r) { r.clock.secondsBelowTop = 0.5; }, {V::Throttled}},
             {"zone at its trip", [](RunEvidence& r) { r.thermal[0].maximumCelsius = 85; }, {V::Throttled}},
             {"a departure",
              [](RunEvidence& r) {
                  r.departures = {{Departure::FewerWorkers, "2 of 4"}};
              },
              {V::Reduced}},
             {"everything at once",
              [](RunEvidence& r) {
                  r.departures = {{Departure::TimedOut, "late"}};
                  r.thermal[0].maximumCelsius = 90;
                  r.otherLoadPercent = 40;
              },
              {V::Noisy, V::Throttled, V::Reduced}},
             {"others' load unreadable",
              [](RunEvidence& r) {
                  r.otherLoadPercent.reset();
                  r.unreadable = {"others' load could not be read: Too many open files"};
              },
              {V::Unverified}},
             {"a worker's share unreadable beside a busy machine",
              [](RunEvidence& r) {
                  r.otherLoadPercent = 30;
                  r.unreadable = {"worker 1's share could not be read: No such process"};
              },
              {V::Noisy, V::Unverified}},
             {"no probes at all",
              [](RunEvidence& r) {
                  r = RunEvidence();
                  r.spanSeconds = 3;
              },
              {V::Clean}},
         }) {
        SCOPED_TRACE(c.what);
        RunEvidence run = CleanRun();
        c.change(run);
        Judgement judged = JudgeRun(run);
        EXPECT_EQ(judged.verdicts, c.verdicts);
        EXPECT_EQ(judged.reasons.empty(), c.verdicts == std::vector<Verdict>{V::Clean});
    }
}

TEST(Verdicts, ATestJoinsItsRunsAndJudgesTheirSpreadFromThreeOn) {
    std::vector<RunEvidence> runs(3, CleanRun());
    runs[1].iteration = 2;
    runs[1].otherLoadPercent = 20;
    Judgement judged = JudgeTest(runs, Spread{100, 99, 101, 1.0});
    EXPECT_EQ(judged.verdicts, std::vector<Verdict>{Verdict::Noisy});
    ASSERT_EQ(judged.reasons.size(), 1u);
    EXPECT_EQ(judged.reasons[0], "run 2: others used 20.0% of the machine");

    runs[1] = CleanRun();
    EXPECT_EQ(JudgeTest(runs, Spread{100, 90, 110, 3.0}).verdicts, std::vector<Verdict>{Verdict::Clean});
    EXPECT_EQ(JudgeTest(runs, Spread{100, 90, 110, 3.5}).verdicts, std::vector<Verdict>{Verdict::Noisy});
    runs.pop_back();  // two runs: their spread says nothing yet
    EXPECT_EQ(JudgeTest(runs, Spread{100, 90, 110, 10}).verdicts, std::vector<Verdict>{Verdict::Clean});
}

TEST(Verdicts, MarksNameEveryVerdictButClean) {
    EXPECT_EQ(VerdictMarks({{Verdict::Clean}, {}}), "");
    EXPECT_EQ(VerdictMarks({{Verdict::Noisy, Verdict::Reduced}, {}}), "noisy reduced");
    EXPECT_EQ(VerdictMarks({{Verdict::Unverified}, {}}), "unverified");
}

}  // namespace
