#pragma once
// The verdict on a test's runs, from their evidence, with every threshold
// in one table: clean, or any of noisy, throttled, reduced, mixed and
// unverified (evidence that could not be read). The verdicts, their names and
// marks are one table too.

#include <optional>
#include <string>
#include <vector>

#include "statistics/Descriptive.h"
#include "evidence/RunEvidence.h"

enum class Verdict { Clean, Noisy, Throttled, Reduced, Mixed, Unverified };

// One row per verdict, in enum order: its name in the evidence files and the
// mark a table shows beside a figure ("" for clean).
struct VerdictRow {
    Verdict verdict;
    const char* name;
    const char* mark;
};
const std::vector<VerdictRow>& VerdictRows();

struct VerdictThresholds {
    double otherLoadPercent;      // others' load above this share of the machine: noisy
    double stealPercent;          // a hypervisor's steal above this share: noisy
    double workerSharePercent;    // a worker that got less of its processor: noisy
    double cvPercent;             // iterations spread wider than this: noisy ...
    int cvMinimumIterations;      // ... when there are at least this many
    double clockFraction;         // the clock below this fraction of the advertised maximum: throttled
    double belowTopSpanFraction;  // time below the top frequency above this fraction of the span: throttled
    double speedClassPercent;     // processors of one identity whose probe speeds differ by more: separate classes
    double speedCheckPercent;     // a processor probe this far from the sequence's first: the machine's speed moved
    double memoryCheckPercent;    // a memory probe figure this far from the sequence's first: the same
};

extern const VerdictThresholds VERDICT_THRESHOLDS;

struct Judgement {
    std::vector<Verdict> verdicts;        // {Clean} or the others in enum order
    std::vector<std::string> reasons;     // one line per finding, for people
    std::vector<Verdict> reasonVerdicts;  // the verdict each reason gave, beside it
};

Judgement JudgeRun(const RunEvidence& run, const VerdictThresholds& limits = VERDICT_THRESHOLDS);
// The verdicts of every run of a test joined, plus the spread of their values.
Judgement JudgeTest(const std::vector<RunEvidence>& runs, const std::optional<Spread>& spread,
                    const VerdictThresholds& limits = VERDICT_THRESHOLDS);

// What disturbed most of the judged tests, and what to do about it: the
// verdict found in the most of them (the first in enum order on a tie), its
// most frequent reason, and the advice for that verdict. Nothing when every
// test is clean or no reason was kept.
struct LeadingCause {
    Verdict verdict;
    std::string reason;  // "others used 7.8% of the machine"
    const char* advice;  // "for figures that repeat, use --rounds 5"
};
std::optional<LeadingCause> LeadingCauseOf(const std::vector<Judgement>& judgements);

// "clean", "noisy", "throttled", "reduced", "mixed", "unverified".
const char* VerdictName(Verdict verdict);
// The marks a row shows: "" when clean, else the names joined by spaces.
std::string VerdictMarks(const Judgement& judgement);

// How far the machine's speed moved from the start of the sequence over
// its runs, when a probe moved beyond its limit (the speed check's limits,
// held to each reading against the sequence's first): the widest move,
// "processor 0 ran 14% slower than at the start of the sequence". No
// verdict (the probes do not tell which runs' figures moved), but a reason
// why runs of one sequence, and files, may not repeat.
std::optional<std::string> SequenceDrift(const std::vector<RunEvidence>& runs,
                                         const VerdictThresholds& limits = VERDICT_THRESHOLDS);
