#include "evidence/Verdicts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>


namespace {

// What to do about each verdict, for the line under the results.
struct VerdictAdvice {
    Verdict verdict;
    const char* advice;
};
const VerdictAdvice VERDICT_ADVICE[] = {
    {Verdict::Noisy, "for figures that repeat, use --rounds 5 (and --wait-idle where others use the machine)"},
    {Verdict::Throttled, "let the board cool, or fix its clock (the performance governor), before comparing"},
    {Verdict::Reduced, "part of the work was not measured: see the evidence file"},
    {Verdict::Mixed, "--cpus keeps the workers on one kind of processor; --per-kind measures each kind"},
    {Verdict::Unverified, "part of the evidence could not be read: see the evidence file"},
};

// A reason without the "run 3: " its test put before it.
std::string WithoutRunPrefix(const std::string& reason) {
    if (reason.compare(0, 4, "run ") != 0) return reason;
    size_t colon = reason.find(": ");
    return colon == std::string::npos ? reason : reason.substr(colon + 2);
}

}  // namespace

// clang-format off
const VerdictThresholds VERDICT_THRESHOLDS = {
    /* otherLoadPercent     */ 5.0,
    /* stealPercent         */ 5.0,
    /* workerSharePercent   */ 95.0,
    /* cvPercent            */ 3.0,
    /* cvMinimumIterations  */ 3,
    /* clockFraction        */ 0.97,
    /* belowTopSpanFraction */ 0.03,
    /* speedClassPercent    */ 8.0,
    /* speedCheckPercent    */ 8.0,
    /* memoryCheckPercent   */ 15.0,
};
// clang-format on

namespace {

// The limit each measure of the speed check is held to.
struct CheckLimitRow {
    ProbeMeasure measure;
    double VerdictThresholds::*limit;
};
const CheckLimitRow CHECK_LIMITS[] = {
    {ProbeMeasure::ProcessorSpeed, &VerdictThresholds::speedCheckPercent},
    {ProbeMeasure::MemoryRead, &VerdictThresholds::memoryCheckPercent},
    {ProbeMeasure::MemoryLoad, &VerdictThresholds::memoryCheckPercent},
};

std::string Figure(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

class Findings {
public:
    void Add(Verdict verdict, const std::string& reason) {
        if (std::find(mVerdicts.begin(), mVerdicts.end(), verdict) == mVerdicts.end()) mVerdicts.push_back(verdict);
        mReasons.push_back(reason);
        mReasonVerdicts.push_back(verdict);
    }
    void Join(const Judgement& other) {
        for (Verdict verdict : other.verdicts) {
            if (verdict != Verdict::Clean &&
                std::find(mVerdicts.begin(), mVerdicts.end(), verdict) == mVerdicts.end()) {
                mVerdicts.push_back(verdict);
            }
        }
        mReasons.insert(mReasons.end(), other.reasons.begin(), other.reasons.end());
        mReasonVerdicts.insert(mReasonVerdicts.end(), other.reasonVerdicts.begin(), other.reasonVerdicts.end());
    }
    Judgement Result() {
        if (mVerdicts.empty()) return {{Verdict::Clean}, mReasons, mReasonVerdicts};
        std::sort(mVerdicts.begin(), mVerdicts.end());
        return {mVerdicts, mReasons, mReasonVerdicts};
    }

private:
    std::vector<Verdict> mVerdicts;
    std::vector<std::string> mReasons;
    std::vector<Verdict> mReasonVerdicts;
};

void JudgeNoise(const RunEvidence& run, const VerdictThresholds& limits, Findings& findings) {
    if (run.otherLoadPercent && *run.otherLoadPercent > limits.otherLoadPercent) {
        findings.Add(Verdict::Noisy, "others used " + Figure(*run.otherLoadPercent) + "% of the machine");
    }
    if (run.stealPercent && *run.stealPercent > limits.stealPercent) {
        findings.Add(Verdict::Noisy, "the hypervisor stole " + Figure(*run.stealPercent) + "% of the machine");
    }
    for (const WorkerShare& share : run.workerShares) {
        if (share.percent < limits.workerSharePercent * run.fairSharePercent / 100) {
            findings.Add(Verdict::Noisy, "worker " + std::to_string(share.worker) + " got " + Figure(share.percent) +
                                             "% of a processor");
        }
    }
}

void JudgeClock(const RunEvidence& run, const VerdictThresholds& limits, Findings& findings) {
    const ClockEvidence& clock = run.clock;
    if (clock.advertisedMaxMHz && *clock.advertisedMaxMHz > 0) {
        double floor = *clock.advertisedMaxMHz * limits.clockFraction;
        std::string of = " MHz of " + Figure(*clock.advertisedMaxMHz) + " MHz";
        if (clock.minimumMHz && *clock.minimumMHz < floor) {
            findings.Add(Verdict::Throttled, "the clock fell to " + Figure(*clock.minimumMHz) + of);
        }
        for (const std::optional<double>& effective : {clock.effectiveBeforeMHz, clock.effectiveAfterMHz}) {
            if (effective && *effective < floor) {
                findings.Add(Verdict::Throttled, "the measured clock was " + Figure(*effective) + of);
            }
        }
    }
    if (clock.secondsBelowTop && run.spanSeconds > 0 &&
        *clock.secondsBelowTop > limits.belowTopSpanFraction * run.spanSeconds) {
        findings.Add(Verdict::Throttled, Figure(*clock.secondsBelowTop) + " s below the top frequency during the span");
    }
    for (const ThermalEvidence& zone : run.thermal) {
        if (zone.tripCelsius && zone.maximumCelsius >= *zone.tripCelsius) {
            findings.Add(Verdict::Throttled,
                         zone.zone + " (" + zone.type + ") reached its trip point " + Figure(*zone.tripCelsius) + " C");
        }
    }
}

double CheckLimit(ProbeMeasure measure, const VerdictThresholds& limits) {
    for (const CheckLimitRow& row : CHECK_LIMITS) {
        if (row.measure == measure) return limits.*row.limit;
    }
    return limits.speedCheckPercent;
}

// "processor 1 ran 18% slower", then what it is set beside.
std::string SlowerText(const ProbeReading& reading, double slowerPercent) {
    return "processor " + std::to_string(reading.cpu) + " " + MeasureRow(reading.measure).doing + " " +
           std::to_string(static_cast<long>(std::lround(std::fabs(slowerPercent)))) + "% " +
           (slowerPercent > 0 ? "slower" : "faster");
}

void JudgeProbeProblems(const std::vector<ProbeReading>& readings, const char* when, Findings& findings) {
    for (const ProbeReading& reading : readings) {
        if (reading.problem.empty()) continue;
        findings.Add(Verdict::Unverified, std::string("no speed check ") + when + ": " + reading.problem);
    }
}

// The speed check gives no verdict of its own: on a quiet machine its
// probes moved by as much in the runs whose figures held as in those whose
// figures moved, across a run as against the start of the sequence (see
// the README's figures), so a limit on them would flag runs at random. Its
// readings stay in the evidence, where comparisons take the machine's
// drift from them (and SequenceDrift says it under the table); a probe that
// failed leaves that part of the evidence unread.
void JudgeSpeedCheck(const RunEvidence& run, Findings& findings) {
    JudgeProbeProblems(run.speedCheck.before, "before the run", findings);
    JudgeProbeProblems(run.speedCheck.after, "after the run", findings);
}

std::string PlacedText(const PlacedProcessor& placed) {
    return "cpu" + std::to_string(placed.cpu) + " (" + (placed.kindName.empty() ? "kind unknown" : placed.kindName) +
           ")";
}

// "worker 0 ran on cpu1 (AMD EPYC, class 2 of 2)", every processor it was seen on.
std::string PlacementText(const PlacementEvidence& placement) {
    std::string text = placement.who + " ran on ";
    for (size_t i = 0; i < placement.processors.size(); i++) {
        text += (i == 0                                 ? ""
                 : i + 1 == placement.processors.size() ? " and "
                                                        : ", ") +
                PlacedText(placement.processors[i]);
    }
    return text;
}

// The kinds the given placements were seen on, by name; "" stands for a
// processor outside the known kinds. Empty when no kind is known at all.
std::vector<std::string> KindsOf(const std::vector<PlacementEvidence>& placements) {
    std::vector<std::string> names;
    bool anyKnown = false;
    for (const PlacementEvidence& placement : placements) {
        for (const PlacedProcessor& placed : placement.processors) {
            anyKnown = anyKnown || placed.kind >= 0;
            if (std::find(names.begin(), names.end(), placed.kindName) == names.end()) names.push_back(placed.kindName);
        }
    }
    if (!anyKnown) return {};
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> KindsOf(const RunEvidence& run) { return KindsOf(run.placement); }

// Mixed means the placement could have come out otherwise, and with it the
// figure. Workers that each kept one processor of their own, one worker per
// processor the run may use, are placed the only way they can be: a
// full-machine run on a board of big and little cores is not mixed for
// spanning both. It is mixed when a worker moved between kinds during its
// span, or when a span's workers were fewer or more than the processors
// they may use (or that count is not known) and still fell on several
// kinds. Each coordinated span of a run is judged alone: a test that runs
// its threads over the whole machine and then one thread by itself has
// each span placed as it had to be.
void JudgeSpanPlacement(const RunEvidence& run, const std::vector<PlacementEvidence>& span, Findings& findings) {
    if (KindsOf(span).size() < 2) return;
    int workers = 0;
    std::string reason;
    for (const PlacementEvidence& placement : span) {
        if (placement.processors.empty()) continue;
        workers++;
        reason += (reason.empty() ? "" : "; ") + PlacementText(placement);
    }
    if (run.usableProcessors > 0 && workers == run.usableProcessors) return;
    std::string count = run.usableProcessors > 0 ? " (" + std::to_string(workers) + " workers for " +
                                                       std::to_string(run.usableProcessors) + " processors)"
                                                 : "";
    findings.Add(Verdict::Mixed, reason + count);
}

void JudgePlacement(const RunEvidence& run, Findings& findings) {
    bool moved = false;
    for (const PlacementEvidence& placement : run.placement) {
        if (KindsOf(std::vector<PlacementEvidence>{placement}).size() < 2) continue;
        findings.Add(Verdict::Mixed, PlacementText(placement) + ": it moved between kinds during the run");
        moved = true;
    }
    if (moved) return;
    std::vector<int> spans;
    for (const PlacementEvidence& placement : run.placement) {
        if (std::find(spans.begin(), spans.end(), placement.span) == spans.end()) spans.push_back(placement.span);
    }
    for (int number : spans) {
        std::vector<PlacementEvidence> span;
        for (const PlacementEvidence& placement : run.placement) {
            if (placement.span == number) span.push_back(placement);
        }
        JudgeSpanPlacement(run, span, findings);
    }
}

// Runs whose workers were placed on different kinds, one run against another.
void JudgeRunsPlacement(const std::vector<RunEvidence>& runs, Findings& findings) {
    std::vector<std::vector<std::string>> kinds;
    std::string reason;
    for (const RunEvidence& run : runs) {
        std::vector<std::string> names = KindsOf(run);
        if (names.empty()) continue;
        kinds.push_back(names);
        std::string where;
        for (const PlacementEvidence& placement : run.placement) {
            for (const PlacedProcessor& placed : placement.processors) {
                std::string text = PlacedText(placed);
                if (where.find(text) == std::string::npos) where += (where.empty() ? "" : ", ") + text;
            }
        }
        reason += (reason.empty() ? "" : "; ") + ("run " + std::to_string(run.iteration) + " on " + where);
    }
    for (const std::vector<std::string>& names : kinds) {
        if (names != kinds.front()) {
            findings.Add(Verdict::Mixed, "the runs were placed on different kinds: " + reason);
            return;
        }
    }
}

}  // namespace

Judgement JudgeRun(const RunEvidence& run, const VerdictThresholds& limits) {
    Findings findings;
    if (!run.speedMovesFigure) {
        for (const DepartureNote& note : run.departures) findings.Add(Verdict::Reduced, note.detail);
        return findings.Result();
    }
    JudgeNoise(run, limits, findings);
    JudgeClock(run, limits, findings);
    for (const DepartureNote& note : run.departures) findings.Add(Verdict::Reduced, note.detail);
    JudgeSpeedCheck(run, findings);
    JudgePlacement(run, findings);
    // Clean is said only of what was seen.
    for (const std::string& reason : run.unreadable) findings.Add(Verdict::Unverified, reason);
    return findings.Result();
}

Judgement JudgeTest(const std::vector<RunEvidence>& runs, const std::optional<Spread>& spread,
                    const VerdictThresholds& limits) {
    Findings findings;
    for (const RunEvidence& run : runs) {
        Judgement judged = JudgeRun(run, limits);
        std::string prefix = runs.size() > 1 ? "run " + std::to_string(run.iteration) + ": " : "";
        for (std::string& reason : judged.reasons) reason = prefix + reason;
        findings.Join(judged);
    }
    if (spread && static_cast<int>(runs.size()) >= limits.cvMinimumIterations && spread->cvPercent > limits.cvPercent) {
        findings.Add(Verdict::Noisy,
                     "the runs spread by " + Figure(spread->cvPercent) + "% (coefficient of variation)");
    }
    if (runs.size() > 1) JudgeRunsPlacement(runs, findings);
    return findings.Result();
}

const std::vector<VerdictRow>& VerdictRows() {
    static const std::vector<VerdictRow> rows = {
        {Verdict::Clean, "clean", ""},
        {Verdict::Noisy, "noisy", "~"},
        {Verdict::Throttled, "throttled", "T"},
        {Verdict::Reduced, "reduced", "R"},
        {Verdict::Mixed, "mixed", "M"},
        {Verdict::Unverified, "unverified", "?"},
    };
    return rows;
}

const char* VerdictName(Verdict verdict) {
    for (const VerdictRow& row : VerdictRows()) {
        if (row.verdict == verdict) return row.name;
    }
    return "clean";
}

std::string VerdictMarks(const Judgement& judgement) {
    std::string marks;
    for (Verdict verdict : judgement.verdicts) {
        if (verdict == Verdict::Clean) continue;
        if (!marks.empty()) marks += " ";
        marks += VerdictName(verdict);
    }
    return marks;
}

std::optional<LeadingCause> LeadingCauseOf(const std::vector<Judgement>& judgements) {
    std::optional<Verdict> leading;
    size_t most = 0;
    for (const VerdictAdvice& row : VERDICT_ADVICE) {
        size_t flagged = 0;
        for (const Judgement& judgement : judgements) {
            bool has = std::find(judgement.reasonVerdicts.begin(), judgement.reasonVerdicts.end(), row.verdict) !=
                       judgement.reasonVerdicts.end();
            if (has) flagged++;
        }
        if (flagged > most) {
            most = flagged;
            leading = row.verdict;
        }
    }
    if (!leading) return std::nullopt;
    std::vector<std::string> reasons;
    for (const Judgement& judgement : judgements) {
        for (size_t i = 0; i < judgement.reasons.size() && i < judgement.reasonVerdicts.size(); i++) {
            if (judgement.reasonVerdicts[i] == *leading) reasons.push_back(WithoutRunPrefix(judgement.reasons[i]));
        }
    }
    std::string reason;
    long frequent = 0;
    for (const std::string& candidate : reasons) {
        long count = std::count(reasons.begin(), reasons.end(), candidate);
        if (count > frequent) {
            frequent = count;
            reason = candidate;
        }
    }
    const char* advice = "";
    for (const VerdictAdvice& row : VERDICT_ADVICE) {
        if (row.verdict == *leading) advice = row.advice;
    }
    return LeadingCause{*leading, reason, advice};
}

std::optional<std::string> SequenceDrift(const std::vector<RunEvidence>& runs, const VerdictThresholds& limits) {
    std::optional<std::string> widest;
    double widestBeyond = 0;
    for (const RunEvidence& run : runs) {
        for (const std::vector<ProbeReading>* readings : {&run.speedCheck.before, &run.speedCheck.after}) {
            for (const ProbeReading& reading : *readings) {
                std::optional<double> slower = reading.SlowerPercent();
                if (!slower) continue;
                double beyond = std::fabs(*slower) / CheckLimit(reading.measure, limits);
                if (beyond <= 1 || beyond <= widestBeyond) continue;
                widestBeyond = beyond;
                widest = SlowerText(reading, *slower) + " than at the start of the sequence";
            }
        }
    }
    return widest;
}
