#include "evidence/Verdicts.h"

#include <algorithm>
#include <cstdio>

// clang-format off
const VerdictThresholds VERDICT_THRESHOLDS = {
    /* otherLoadPercent     */ 5.0,
    /* stealPercent         */ 5.0,
    /* workerSharePercent   */ 95.0,
    /* cvPercent            */ 3.0,
    /* cvMinimumIterations  */ 3,
    /* clockFraction        */ 0.97,
    /* belowTopSpanFraction */ 0.03,
};
// clang-format on

namespace {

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
    }
    void Join(const Judgement& other) {
        for (Verdict verdict : other.verdicts) {
            if (verdict != Verdict::Clean &&
                std::find(mVerdicts.begin(), mVerdicts.end(), verdict) == mVerdicts.end()) {
                mVerdicts.push_back(verdict);
            }
        }
        mReasons.insert(mReasons.end(), other.reasons.begin(), other.reasons.end());
    }
    Judgement Result() {
        if (mVerdicts.empty()) return {{Verdict::Clean}, mReasons};
        std::sort(mVerdicts.begin(), mVerdicts.end());
        return {mVerdicts, mReasons};
    }

private:
    std::vector<Verdict> mVerdicts;
    std::vector<std::string> mReasons;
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

}  // namespace

std::optional<double> RunEvidence::LowestWorkerShare() const {
    std::optional<double> lowest;
    for (const WorkerShare& share : workerShares) {
        if (!lowest || share.percent < *lowest) lowest = share.percent;
    }
    return lowest;
}

Judgement JudgeRun(const RunEvidence& run, const VerdictThresholds& limits) {
    Findings findings;
    JudgeNoise(run, limits, findings);
    JudgeClock(run, limits, findings);
    for (const DepartureNote& note : run.departures) findings.Add(Verdict::Reduced, note.detail);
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
    return findings.Result();
}

const std::vector<VerdictRow>& VerdictRows() {
    static const std::vector<VerdictRow> rows = {
        {Verdict::Clean, "clean", ""},
        {Verdict::Noisy, "noisy", "~"},
        {Verdict::Throttled, "throttled", "T"},
        {Verdict::Reduced, "reduced", "R"},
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
