// The verdicts against the one threshold table: each finding on its own,
// just inside and just past its limit, and several at once.

#include "evidence/Verdicts.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A clean run of two workers on a 1500 MHz board with one thermal zone.
RunEvidence CleanRun() {
    RunEvidence run;
    // The time below the top clock is judged against this span: 0.05 s is 1.7% of it and passes,
    // 0.5 s is 16.7% and counts as throttled.
    run.spanSeconds = 3;
    run.workerSpan = true;
    run.otherLoadPercent = 1.0;
    run.stealPercent = 0.0;
    // Both shares lie above the 95% that a worker may fall to, so a case can lower one worker and
    // leave the other out of the verdict.
    run.workerShares = {{0, 99.5}, {1, 98.0}};
    run.clock.advertisedMaxMHz = 1500;
    run.clock.frequencySource = "scaling_cur_freq";
    // The minimum is held against the advertised 1500 MHz: 1460 is 97.3% of it and stays clean,
    // 1400 is 93.3% and does not. The mean stays at 1500 in those cases, so the minimum alone
    // decides.
    run.clock.minimumMHz = 1500;
    run.clock.meanMHz = 1500;
    run.clock.secondsBelowTop = 0;
    // The measured clock is a separate witness: lowering just the figure after the run to 1200
    // MHz, 80% of the advertised clock, is enough for throttled while the reported frequency still
    // says 1500.
    run.clock.effectiveBeforeMHz = 1498;
    run.clock.effectiveAfterMHz = 1497;
    // The last number is the trip temperature. Reaching it counts: a case that sets the maximum to
    // exactly 85 expects throttled.
    run.thermal = {{"thermal_zone0", "cpu-thermal", 50, 60, 58, 85.0}};
    return run;
}

// The change is applied to a fresh clean run, so whatever the verdicts show beyond clean comes
// from that change.
struct VerdictCase {
    const char* what;
    std::function<void(RunEvidence&)> change;
    std::vector<Verdict> verdicts;
};

// Limits are inclusive on the clean side: 5.0% of other load passes and 5.1% does not. The verdict
// vectors are compared in order, so the cases also fix the order in which several verdicts are
// listed.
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
                  // A worker's share is judged relative to the fair share. With four workers on
                  // two processors, 48 of 50 is 96% and passes, though 48% taken by itself would
                  // look like a preempted worker.
                  r.fairSharePercent = 50;
                  r.workerShares = {{0, 49.0}, {1, 48.0}, {2, 49.5}, {3, 48.5}};
              },
              {V::Clean}},
             {"twice the workers, one squeezed",
              [](RunEvidence& r) {
                  // Here 40 of a fair 50 is 80%, as low as the preempted worker above with a whole
                  // processor to itself.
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
                  // The departure is set first yet reduced is expected last: the order belongs to
                  // the judgement, not to how the evidence was filled in.
                  r.departures = {{Departure::TimedOut, "late"}};
                  r.thermal[0].maximumCelsius = 90;
                  r.otherLoadPercent = 40;
              },
              {V::Noisy, V::Throttled, V::Reduced}},
             {"others' load unreadable",
              [](RunEvidence& r) {
                  // An empty load means not known, not zero. It is the entry in unreadable that
                  // asks for unverified; the last case, with no probes and no such entry, stays
                  // clean.
                  r.otherLoadPercent.reset();
                  r.unreadable = {"others' load could not be read: Too many open files"};
              },
              {V::Unverified}},
             {"a worker's share unreadable beside a busy machine",
              [](RunEvidence& r) {
                  // What could be read is still judged, so unverified joins noisy and does not
                  // replace it.
                  r.otherLoadPercent = 30;
                  r.unreadable = {"worker 1's share could not be read: No such process"};
              },
              {V::Noisy, V::Unverified}},
             {"a figure no speed moves, beside load, heat and a slow clock",
              [](RunEvidence& r) {
                  // For such a figure load, heat and clock are set aside, even at 40%, 90 degrees
                  // and 1000 of 1500 MHz.
                  r.speedMovesFigure = false;
                  r.otherLoadPercent = 40;
                  r.thermal[0].maximumCelsius = 90;
                  r.clock.minimumMHz = 1000;
              },
              {V::Clean}},
             {"a figure no speed moves, with a departure",
              [](RunEvidence& r) {
                  // A departure still counts here, because it changes what was run and not just
                  // how fast; the 40% load beside it again adds nothing.
                  r.speedMovesFigure = false;
                  r.otherLoadPercent = 40;
                  r.departures = {{Departure::FewerWorkers, "2 of 4"}};
              },
              {V::Reduced}},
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
        // Reasons and verdicts must agree: no reason for a clean run, and at least one for any
        // other.
        EXPECT_EQ(judged.reasons.empty(), c.verdicts == std::vector<Verdict>{V::Clean});
    }
}

// Findings of single runs are joined with their run number, then the spread is judged over the
// runs together. The second and third parts therefore keep the runs clean, so that a noisy verdict
// can come from the spread alone.
TEST(Verdicts, ATestJoinsItsRunsAndJudgesTheirSpreadFromThreeOn) {
    std::vector<RunEvidence> runs(3, CleanRun());
    // This number becomes the "run 2:" in front of the reason.
    runs[1].iteration = 2;
    runs[1].otherLoadPercent = 20;
    Judgement judged = JudgeTest(runs, Spread{100, 99, 101, 1.0});
    EXPECT_EQ(judged.verdicts, std::vector<Verdict>{Verdict::Noisy});
    // Asserted, because the next line reads the first element.
    ASSERT_EQ(judged.reasons.size(), 1u);
    EXPECT_EQ(judged.reasons[0], "run 2: others used 20.0% of the machine");

    runs[1] = CleanRun();
    // The first three spread values are the same in this check and the next, so the last one
    // decides: 3.0 is still accepted and 3.5 is not.
    EXPECT_EQ(JudgeTest(runs, Spread{100, 90, 110, 3.0}).verdicts, std::vector<Verdict>{Verdict::Clean});
    EXPECT_EQ(JudgeTest(runs, Spread{100, 90, 110, 3.5}).verdicts, std::vector<Verdict>{Verdict::Noisy});
    runs.pop_back();  // two runs: their spread says nothing yet
    EXPECT_EQ(JudgeTest(runs, Spread{100, 90, 110, 10}).verdicts, std::vector<Verdict>{Verdict::Clean});
}

// Two processors of one model that measured 20% apart: two speed classes.
PlacedProcessor Fast(int cpu) { return {cpu, 0, "AMD EPYC, class 1 of 2"}; }
// The second member is the kind that placements are compared by: 0 for the fast class, 1 for the
// slow. Cases below use -1 for a processor whose kind is not known.
PlacedProcessor Slow(int cpu) { return {cpu, 1, "AMD EPYC, class 2 of 2"}; }

// The list holds the processors one worker was seen on, so more than one entry means that it
// moved. The span keeps its default unless a case sets it.
PlacementEvidence Placed(const std::string& who, std::vector<PlacedProcessor> processors) {
    PlacementEvidence placement;
    placement.who = who;
    placement.processors = std::move(processors);
    placement.readings = 12;
    return placement;
}

// Holds a probe's value beside the one from the start of the sequence; drift is the change from
// startValue to value.
ProbeReading Reading(int cpu, ProbeMeasure measure, double value, double start) {
    ProbeReading reading;
    reading.cpu = cpu;
    reading.measure = measure;
    reading.value = value;
    reading.startValue = start;
    return reading;
}

// Unlike VerdictCase it lists the full reasons, which must match word for word and in order; a
// clean case expects none.
struct JudgedCase {
    const char* what;
    std::function<void(RunEvidence&)> change;
    std::vector<Verdict> verdicts;
    std::vector<std::string> reasons;
};

TEST(Verdicts, PlacementAndTheSpeedCheckAgainstTheirLimits) {
    using V = Verdict;
    using M = ProbeMeasure;
    // The limits are read from the table, and cases use multiples of them, so retuning a threshold
    // keeps each case on its intended side.
    const double limit = VERDICT_THRESHOLDS.speedCheckPercent;
    const double memoryLimit = VERDICT_THRESHOLDS.memoryCheckPercent;
    for (const JudgedCase& c : std::vector<JudgedCase>{
             {"two workers on one class",
              [](RunEvidence& r) {
                  r.placement = {Placed("worker 0", {Fast(1)}), Placed("worker 1", {Fast(3)})};
              },
              {V::Clean},
              {}},
             {"two workers on two classes",
              [](RunEvidence& r) {
                  // The number of usable processors is left unset, so two kinds are mixed and the
                  // reason carries no count of workers and processors.
                  r.placement = {Placed("worker 0", {Slow(0)}), Placed("worker 1", {Fast(1)})};
              },
              {V::Mixed},
              {"worker 0 ran on cpu0 (AMD EPYC, class 2 of 2); worker 1 ran on cpu1 (AMD EPYC, class 1 of 2)"}},
             // One worker per processor it may use, each staying on its
             // own: placed the only way it can be, whatever the kinds.
             {"one worker per usable processor on two classes",
              [](RunEvidence& r) {
                  r.usableProcessors = 2;
                  r.placement = {Placed("worker 0", {Slow(0)}), Placed("worker 1", {Fast(1)})};
              },
              {V::Clean},
              {}},
             {"fewer workers than usable processors, on two classes",
              [](RunEvidence& r) {
                  // With two workers for four processors another placement was possible, so the
                  // exception for a full machine does not apply and the reason says how many there
                  // were of each.
                  r.usableProcessors = 4;
                  r.placement = {Placed("worker 0", {Slow(0)}), Placed("worker 1", {Fast(1)})};
              },
              {V::Mixed},
              {"worker 0 ran on cpu0 (AMD EPYC, class 2 of 2); worker 1 ran on cpu1 (AMD EPYC, class 1 of 2) (2 "
               "workers for 4 processors)"}},
             // The threaded memory test: both threads over the machine,
             // then one thread by itself; each span judged alone.
             {"a full-machine span, then one thread alone on one kind",
              [](RunEvidence& r) {
                  r.usableProcessors = 2;
                  PlacementEvidence alone = Placed("thread 0", {Fast(1)});
                  // Without its own span this entry would be read with the other two: three
                  // workers for two processors, and a thread 0 seen on both kinds.
                  alone.span = 2;
                  r.placement = {Placed("thread 0", {Slow(0)}), Placed("thread 1", {Fast(1)}), alone};
              },
              {V::Clean},
              {}},
             {"a second span of two threads for four processors, on two kinds",
              [](RunEvidence& r) {
                  r.usableProcessors = 4;
                  PlacementEvidence first = Placed("thread 0", {Slow(0)});
                  PlacementEvidence second = Placed("thread 1", {Fast(1)});
                  // Both share span 2, so they are compared with each other although no entry uses
                  // the first span.
                  first.span = second.span = 2;
                  r.placement = {first, second};
              },
              {V::Mixed},
              {"thread 0 ran on cpu0 (AMD EPYC, class 2 of 2); thread 1 ran on cpu1 (AMD EPYC, class 1 of 2) (2 "
               "workers for 4 processors)"}},
             {"one worker moved across classes",
              [](RunEvidence& r) {
                  // There are as many workers as processors, but worker 0 did not stay on one. The
                  // exception needs both conditions, so the move is still reported.
                  r.usableProcessors = 2;
                  r.placement = {Placed("worker 0", {Slow(0), Fast(1)}), Placed("worker 1", {Fast(1)})};
              },
              {V::Mixed},
              {"worker 0 ran on cpu0 (AMD EPYC, class 2 of 2) and cpu1 (AMD EPYC, class 1 of 2): it moved between "
               "kinds during the run"}},
             {"kinds unknown: nothing to judge",
              [](RunEvidence& r) {
                  // Two processors are listed, but with both kinds unknown nothing shows that they
                  // differ.
                  r.placement = {Placed("this process", {{0, -1, ""}, {1, -1, ""}})};
              },
              {V::Clean},
              {}},
             {"a processor outside the kinds beside a known one",
              [](RunEvidence& r) {
                  // Beside a known kind, an unknown one counts as different, and the reason names
                  // it as unknown.
                  r.placement = {Placed("thread 0", {Fast(1), {5, -1, ""}})};
              },
              {V::Mixed},
              {"thread 0 ran on cpu1 (AMD EPYC, class 1 of 2) and cpu5 (kind unknown): it moved between kinds during "
               "the run"}},
             // The speed check's probes do not tell which runs' figures
             // moved: however far they moved, no verdict of their own.
             {"the processor slower after the run than before it",
              [&](RunEvidence& r) {
                  r.speedCheck.before = {Reading(1, M::ProcessorSpeed, 100, 100)};
                  r.speedCheck.after = {Reading(1, M::ProcessorSpeed, 100 - 3 * limit, 100)};
              },
              {V::Clean},
              {}},
             {"the processor faster than at the start before and after the run",
              [&](RunEvidence& r) {
                  r.speedCheck.before = {Reading(0, M::ProcessorSpeed, 100 + 3 * limit, 100)};
                  r.speedCheck.after = {Reading(0, M::ProcessorSpeed, 100 + 3 * limit, 100)};
              },
              {V::Clean},
              {}},
             {"dependent loads taking longer across the run",
              [&](RunEvidence& r) {
                  // A higher value means slower for dependent loads, whereas for processor speed
                  // and memory reads a lower one does. The unchanged read shows that just the
                  // loads moved.
                  r.speedCheck.before = {Reading(0, M::MemoryRead, 10000, 10000), Reading(0, M::MemoryLoad, 100, 100)};
                  r.speedCheck.after = {Reading(0, M::MemoryRead, 10000, 10000),
                                        Reading(0, M::MemoryLoad, 100 + 2 * memoryLimit, 100)};
              },
              {V::Clean},
              {}},
             {"a probe that failed is a reason",
              [](RunEvidence& r) {
                  // The problem text marks the reading as failed. It is quoted after the words
                  // saying which of the two checks, before or after the run, is lacking.
                  ProbeReading failed;
                  failed.cpu = 1;
                  failed.problem = "the probe on processor 1: sched_setaffinity to processors 1: Invalid argument";
                  r.speedCheck.after = {failed};
              },
              {V::Unverified},
              {"no speed check after the run: the probe on processor 1: sched_setaffinity to processors 1: Invalid "
               "argument"}},
         }) {
        SCOPED_TRACE(c.what);
        RunEvidence run = CleanRun();
        c.change(run);
        Judgement judged = JudgeRun(run);
        EXPECT_EQ(judged.verdicts, c.verdicts);
        EXPECT_EQ(judged.reasons, c.reasons);
    }
}

// Each run has a single worker on one processor, so no run is mixed by itself; the difference
// appears only when JudgeTest compares the runs.
TEST(Verdicts, RunsOfOneWorkerPlacedOnDifferentKindsAreMixed) {
    std::vector<RunEvidence> runs(3, CleanRun());
    for (int i = 0; i < 3; i++) {
        runs[i].iteration = i + 1;
        runs[i].placement = {Placed("worker 0", {Fast(1)})};
    }
    EXPECT_EQ(JudgeTest(runs, Spread{100, 99, 101, 1.0}).verdicts, std::vector<Verdict>{Verdict::Clean});

    // One run on the other kind is enough, and the reason lists all three runs, including the two
    // that agree, so the odd one can be seen.
    runs[2].placement = {Placed("worker 0", {Slow(0)})};
    Judgement judged = JudgeTest(runs, Spread{100, 99, 101, 1.0});
    EXPECT_EQ(judged.verdicts, std::vector<Verdict>{Verdict::Mixed});
    EXPECT_EQ(judged.reasons,
              std::vector<std::string>{"the runs were placed on different kinds: run 1 on cpu1 (AMD EPYC, class 1 of "
                                       "2); run 2 on cpu1 (AMD EPYC, class 1 of 2); run 3 on cpu0 (AMD EPYC, class 2 "
                                       "of 2)"});
}

// The line under the results names what disturbed the most tests, in the
// words most of their reasons used, and what to do about it.
TEST(Verdicts, TheLeadingCauseIsTheVerdictOfMostTestsAndItsMostFrequentReason) {
    using V = Verdict;
    const std::string busy = "others used 7.8% of the machine";
    // The third list gives the verdict behind each reason at the same position, which lets reasons
    // be counted for one verdict. Noisy and mixed each mark two tests. Among the noisy reasons the
    // 7.8% text occurs twice and the 7.0% text once, provided the "run 2: " and "run 1: " in front
    // are dropped before counting.
    std::vector<Judgement> judgements = {
        {{V::Noisy, V::Mixed}, {"run 2: " + busy, "worker 0 ran on cpu0"}, {V::Noisy, V::Mixed}},
        {{V::Noisy}, {"others used 7.0% of the machine", "run 1: " + busy}, {V::Noisy, V::Noisy}},
        {{V::Mixed}, {"worker 0 ran on cpu1"}, {V::Mixed}},
        {{V::Clean}, {}, {}},
    };
    std::optional<LeadingCause> cause = LeadingCauseOf(judgements);
    ASSERT_TRUE(cause);
    EXPECT_EQ(cause->verdict, V::Noisy);  // two tests each; noisy comes first
    EXPECT_EQ(cause->reason, busy);
    EXPECT_NE(std::string(cause->advice).find("--rounds"), std::string::npos);
    // When every test is clean there is no cause to name, so the result is empty.
    EXPECT_FALSE(LeadingCauseOf({{{V::Clean}, {}, {}}}));
}

// The machine's move over a sequence: the widest reading beyond its
// limit, each measure held to its own limit.
TEST(Verdicts, SequenceDriftIsTheWidestMoveBeyondItsLimit) {
    using M = ProbeMeasure;
    const double limit = VERDICT_THRESHOLDS.speedCheckPercent;
    const double memoryLimit = VERDICT_THRESHOLDS.memoryCheckPercent;
    std::vector<RunEvidence> runs(2, CleanRun());
    runs[0].speedCheck.before = {Reading(0, M::ProcessorSpeed, 100, 100), Reading(1, M::ProcessorSpeed, 100, 100)};
    // Half the limit is within it, so no drift is reported although the reading did move.
    runs[0].speedCheck.after = {Reading(0, M::ProcessorSpeed, 100 - limit / 2, 100)};
    EXPECT_FALSE(SequenceDrift(runs));

    // Processor 1 moves by twice its limit and the memory read by one and a half times its own.
    // Both are beyond, and the sentence names the first.
    runs[1].speedCheck.after = {Reading(1, M::ProcessorSpeed, 100 + 2 * limit, 100),
                                Reading(0, M::MemoryRead, 10000 * (1 - memoryLimit / 100 * 1.5), 10000)};
    EXPECT_EQ(SequenceDrift(runs), "processor 1 ran " + std::to_string(static_cast<int>(2 * limit)) +
                                       "% faster than at the start of the sequence");
    // This puts a move of three times the limit in the readings before a run, which shows that
    // both lists are searched. The value rises as processor 1's did, yet the text says slower,
    // since these are load times.
    runs[1].speedCheck.before = {Reading(0, M::MemoryLoad, 100 * (1 + memoryLimit / 100 * 3), 100)};
    EXPECT_EQ(SequenceDrift(runs), "processor 0 followed dependent loads " +
                                       std::to_string(static_cast<int>(3 * memoryLimit)) +
                                       "% slower than at the start of the sequence");
}

TEST(Verdicts, MarksNameEveryVerdictButClean) {
    EXPECT_EQ(VerdictMarks({{Verdict::Clean}, {}}), "");
    EXPECT_EQ(VerdictMarks({{Verdict::Noisy, Verdict::Reduced}, {}}), "noisy reduced");
    EXPECT_EQ(VerdictMarks({{Verdict::Noisy, Verdict::Mixed}, {}}), "noisy mixed");
    EXPECT_EQ(VerdictMarks({{Verdict::Unverified}, {}}), "unverified");
}

}  // namespace
