/*
 * Turns a soak's record into a verdict: whether the later runs held the first one's figure, when a
 * fall began and what goes with it. SummarizeSoak leads: a Timeline maps samples to runs, the last
 * third of the delivered runs is set against the first, FirstLastingChange dates the fall,
 * JudgeCause picks the cause, and ComposeVerdict and AddNotes write the text. These steps fill one
 * SoakSummary and later ones read what earlier ones set, so their order matters. The functions at
 * the end render a run, a progress row or the finished summary.
 */
#include "evidence/SoakSummary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numeric>

// The values are matched to the fields of SoakLimits by position, so a field added or moved there
// needs the same change here.
const SoakLimits SOAK_LIMITS = {
    0.95,  // slowedShare: 5% or more below the burst
    0.97,  // clockFallShare: a clock 3% lower fell
    0.5,   // clockExplainsPart
    1.0,   // tripMarginCelsius
    5.0,   // othersPercent
    5.0,   // stealPercent
    0.9,   // ownShareFall
    0.9,   // atLowestShare
    0.95,  // confidence
};

namespace {

// The median's interval of the sustained runs; the whole range, with its
// own lower confidence, when there are too few runs for the one asked.
std::optional<ConfidenceInterval> SustainedInterval(const std::vector<double>& runs, double confidence) {
    // No runs means no range either, and minmax_element below would return end iterators that must
    // not be dereferenced.
    if (runs.empty()) return std::nullopt;
    if (std::optional<ConfidenceInterval> interval = MedianInterval(runs, confidence)) return interval;
    auto [lowest, highest] = std::minmax_element(runs.begin(), runs.end());
    // The range of n independent runs misses their median only if all fall on the same side of it,
    // a chance of 2 * 0.5^n. Three runs give 1 - 2^-2 = 75%, one run gives 0.
    return ConfidenceInterval{*lowest, *highest, std::max(0.0, 1.0 - std::pow(2.0, 1.0 - static_cast<double>(runs.size())))};
}

struct CauseRow {
    SoakCause cause;
    const char* key;
};
// SoakCauseKey searches this table, and a cause without a row here would come out as "none".
const CauseRow CAUSE_ROWS[] = {
    {SoakCause::None, "none"},     {SoakCause::Firmware, "firmware"}, {SoakCause::Thermal, "thermal"},
    {SoakCause::Cap, "cap"},       {SoakCause::Others, "others"},     {SoakCause::Steal, "steal"},
    {SoakCause::Hidden, "hidden"}, {SoakCause::Unseen, "unseen"},
};

const char HIDDEN_CAUSE[] = "the processors' speed fell without a clock change: a host or a quota";
const char UNSEEN_CAUSE[] = "no clock could be read to tell why";
const char CAP_CAUSE[] = "a power or firmware cap: the clock fell with no zone at its trip point";
const char THERMAL_CAUSE[] = "thermal";

// How each firmware flag names the cause it stands for.
struct FlagCauseRow {
    ThrottleBit bit;
    SoakCause cause;
    const char* text;
};
// The order decides: JudgeCause takes the first row whose bit is raised. With under-voltage and
// throttled both set (0x5) the cause is the under-voltage; the soft temperature limit stands
// before the throttling so that heat is named rather than its effect.
const FlagCauseRow FLAG_CAUSES[] = {
    {THROTTLE_UNDER_VOLTAGE, SoakCause::Firmware, "firmware: under-voltage"},
    {THROTTLE_FREQUENCY_CAPPED, SoakCause::Firmware, "firmware: frequency capped"},
    {THROTTLE_SOFT_TEMPERATURE_LIMIT, SoakCause::Thermal, "thermal: the firmware's soft temperature limit"},
    {THROTTLE_THROTTLED, SoakCause::Firmware, "firmware: throttled"},
};

// The low four bits, 0xF. Masking with it keeps the since-boot copies, 16 bits higher, from being
// taken for present conditions.
const uint32_t NOW_BITS = THROTTLE_UNDER_VOLTAGE | THROTTLE_FREQUENCY_CAPPED | THROTTLE_THROTTLED |
                          THROTTLE_SOFT_TEMPERATURE_LIMIT;
// Signs of heat seen this long before the slow-down still count for it.
const double HEAT_LEAD_SECONDS = 5;
// A later run this much above the first makes the burst suspect.
const double BURST_SUSPECT_SHARE = 1.05;

// Takes a share, not a percentage: 0.954 gives "95%". Callers holding a figure already in percent
// divide it by 100 first.
std::string Percent(double share) { return std::to_string(std::lround(share * 100)) + "%"; }
std::string MHzText(double mhz) { return std::to_string(std::lround(mhz)) + " MHz"; }
std::string CelsiusText(double celsius) { return std::to_string(std::lround(celsius)) + " °C"; }

std::string ClockTime(double seconds) {
    // Rounding to whole seconds comes before the split into minutes, so 59.6 reads "1:00" and not
    // "0:60".
    long whole = std::lround(std::max(seconds, 0.0));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

bool Contains(const CpuNumbers& cpus, int cpu) { return std::find(cpus.begin(), cpus.end(), cpu) != cpus.end(); }

// An empty list meets nothing, so a policy without processors covers no kind by this test;
// SoakKindClock handles that case apart.
bool Intersect(const CpuNumbers& a, const CpuNumbers& b) {
    return std::any_of(a.begin(), a.end(), [&](int cpu) { return Contains(b, cpu); });
}

std::optional<double> MedianOf(const std::vector<double>& values) { return Median(values); }

// Nothing for an empty list, so that "not read" stays distinct from a true mean of 0%.
std::optional<double> MeanOf(const std::vector<double>& values) {
    if (values.empty()) return std::nullopt;
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// The record seen along its time: which samples fall in a run's span, and
// the clock of each kind at each sample.
class Timeline {
public:
    // One pass over the samples with a run index that only moves forward. It relies on samples and
    // runs both being in time order and on the runs not overlapping. The record is kept by
    // reference and must outlive the timeline.
    explicit Timeline(const SoakRecord& record) : mRecord(record), mKinds(SoakClockKinds(record)) {
        size_t run = 0;
        const std::vector<SoakSample>& samples = record.samples;
        mRunOfSample.assign(samples.size(), -1);
        mIntervalInSpan.assign(samples.size(), false);
        for (size_t i = 0; i < samples.size(); i++) {
            double at = samples[i].seconds;
            while (run < record.runs.size() && record.runs[run].endSeconds < at) run++;
            // Past the last run's end; the remaining samples keep -1 and false.
            if (run >= record.runs.size()) break;
            const SoakRun& span = record.runs[run];
            // Between two runs: the sample belongs to neither, and the run index stays for the
            // next sample.
            if (at < span.startSeconds) continue;
            mRunOfSample[i] = static_cast<int>(run);
            // A sample's shares cover the time since the one before it; the first has none before
            // it, so one second is assumed. For a run from 10 to 20, a sample at 10.4 after one at
            // 9.4 lies in the run, but its interval does not.
            double from = i > 0 ? samples[i - 1].seconds : at - 1;
            mIntervalInSpan[i] = from >= span.startSeconds;
        }
    }

    const std::vector<SoakKind>& Kinds() const { return mKinds; }
    // True when the record named no kinds and SoakClockKinds made up a single one for all
    // processors.
    bool OneKind() const { return mRecord.kinds.empty(); }
    size_t Samples() const { return mRecord.samples.size(); }
    const SoakSample& Sample(size_t i) const { return mRecord.samples[i]; }
    // The index of the run whose span holds the sample's moment, or -1.
    int RunOf(size_t i) const { return mRunOfSample[i]; }
    // Whether the second the sample's shares cover lies within one span.
    bool IntervalInSpan(size_t i) const { return mIntervalInSpan[i]; }

    std::optional<double> KindClock(size_t sample, size_t kind) const {
        return SoakKindClock(mRecord, mRecord.samples[sample], mKinds[kind]);
    }

    // The lowest minimum among the policies that clock the kind, or nothing if none of them states
    // one. Without kinds in the record every policy counts.
    std::optional<double> KindFloor(size_t kind) const {
        std::optional<double> floor;
        for (const SoakPolicy& policy : mRecord.policies) {
            bool covers = mRecord.kinds.empty() || Intersect(policy.cpus, mKinds[kind].cpus);
            if (!covers || !policy.minimumMHz) continue;
            if (!floor || *policy.minimumMHz < *floor) floor = policy.minimumMHz;
        }
        return floor;
    }

    std::optional<double> Hottest(size_t sample) const { return SoakHottest(mRecord.samples[sample]); }

    // Samples whose moment lies in one of the runs [first, last].
    std::vector<size_t> InRuns(size_t first, size_t last) const {
        std::vector<size_t> found;
        for (size_t i = 0; i < Samples(); i++) {
            // The bounds are cast to int because the samples outside runs hold -1; in an unsigned
            // comparison that would become a huge index. Runs without a figure that lie between
            // first and last are included.
            if (mRunOfSample[i] >= static_cast<int>(first) && mRunOfSample[i] <= static_cast<int>(last)) {
                found.push_back(i);
            }
        }
        return found;
    }

    // The kind's median clock over the given samples.
    std::optional<double> MedianClock(const std::vector<size_t>& samples, size_t kind) const {
        // Samples where the kind's clock could not be read are left out, not counted as 0, which
        // would drag the median down.
        std::vector<double> values;
        for (size_t i : samples) {
            if (std::optional<double> mhz = KindClock(i, kind)) values.push_back(*mhz);
        }
        return MedianOf(values);
    }

    // A share (own, others', steal) averaged over the samples whose second
    // lies within a span.
    std::optional<double> MeanShare(const std::vector<size_t>& samples,
                                    std::optional<double> SoakSample::*share) const {
        // The member pointer picks which share to average. A sample whose interval reaches outside
        // the run is dropped, as its share would mix in the pause before the run.
        std::vector<double> values;
        for (size_t i : samples) {
            if (IntervalInSpan(i) && mRecord.samples[i].*share) values.push_back(*(mRecord.samples[i].*share));
        }
        return MeanOf(values);
    }

private:
    const SoakRecord& mRecord;
    std::vector<SoakKind> mKinds;
    std::vector<int> mRunOfSample;
    std::vector<bool> mIntervalInSpan;
};

// Needs only the timeline, not a delivered figure, so SummarizeSoak can call it before it knows
// whether any run delivered one.
void SummarizeClocks(const Timeline& timeline, const SoakLimits& limits, SoakSummary& summary) {
    for (size_t kind = 0; kind < timeline.Kinds().size(); kind++) {
        KindClock clock;
        clock.name = timeline.Kinds()[kind].name;
        clock.cpus = timeline.Kinds()[kind].cpus;
        clock.floorMHz = timeline.KindFloor(kind);
        int atFloor = 0;
        // While the test ran: between runs a governor may idle the clock down.
        for (size_t i = 0; i < timeline.Samples(); i++) {
            if (timeline.RunOf(i) < 0) continue;
            std::optional<double> mhz = timeline.KindClock(i, kind);
            if (!mhz) continue;
            clock.readings++;
            if (!clock.lowestMHz || *mhz < *clock.lowestMHz) clock.lowestMHz = mhz;
            if (!clock.highestMHz || *mhz > *clock.highestMHz) clock.highestMHz = mhz;
            // Half a MHz of tolerance: with a floor of 600 MHz a reading of 600.4 still counts as
            // being at it.
            if (clock.floorMHz && *mhz <= *clock.floorMHz + 0.5) atFloor++;
        }
        if (clock.readings > 0) clock.atFloorShare = static_cast<double>(atFloor) / clock.readings;
        // With a limit of 0.9, 54 of 60 readings at the floor are enough for the note, 53 are not.
        if (clock.floorMHz && clock.readings > 0 && clock.atFloorShare >= limits.atLowestShare) {
            summary.notes.push_back(clock.name + " (cpu" + FormatCpuList(clock.cpus) + ") ran at its lowest frequency, " +
                                    MHzText(*clock.floorMHz) + ", in " + Percent(clock.atFloorShare) +
                                    " of the readings while the test ran");
        }
        summary.kindClocks.push_back(clock);
    }
}

void SummarizePeak(const SoakRecord& record, SoakSummary& summary) {
    for (const SoakSample& sample : record.samples) {
        for (size_t z = 0; z < sample.zoneCelsius.size() && z < record.zones.size(); z++) {
            const std::optional<double>& celsius = sample.zoneCelsius[z];
            // An equal reading does not replace the peak, so the time and zone kept are those of
            // its first occurrence. Samples between runs count here too.
            if (!celsius || (summary.peakCelsius && *celsius <= *summary.peakCelsius)) continue;
            summary.peakCelsius = celsius;
            summary.peakZone = record.zones[z].name + " (" + record.zones[z].type + ")";
            summary.peakSeconds = sample.seconds;
        }
    }
}

// Whether something that goes with a slow-down shows at sample i against
// the burst run's samples: a lower clock, a new firmware flag, a busier
// cooling device, a smaller share of the machine for this program, more
// load from others or the hypervisor.
class ChangeSigns {
public:
    // Builds the baseline from the reference samples: the median clock of each kind, the union of
    // the flags, the highest state of each cooling device and the mean shares. A baseline that
    // could not be read stays empty, and its sign can then not show.
    ChangeSigns(const Timeline& timeline, const SoakLimits& limits, const std::vector<size_t>& reference)
        : mTimeline(timeline), mLimits(limits) {
        for (size_t kind = 0; kind < timeline.Kinds().size(); kind++) {
            mClocks.push_back(timeline.MedianClock(reference, kind));
        }
        for (size_t i : reference) {
            const SoakSample& s = timeline.Sample(i);
            // A flag already up during the burst cannot explain a later fall, so it is collected
            // here and masked out in Shown.
            if (s.throttleBits) mFlags |= *s.throttleBits & NOW_BITS;
            for (size_t d = 0; d < s.coolingStates.size(); d++) {
                // The list grows to the longest one met, so samples with differing numbers of
                // devices are accepted.
                if (mCooling.size() <= d) mCooling.resize(d + 1);
                if (s.coolingStates[d] && (!mCooling[d] || *s.coolingStates[d] > *mCooling[d])) {
                    mCooling[d] = s.coolingStates[d];
                }
            }
        }
        mOwn = timeline.MeanShare(reference, &SoakSample::ownPercent);
        mOthers = timeline.MeanShare(reference, &SoakSample::otherPercent);
        mSteal = timeline.MeanShare(reference, &SoakSample::stealPercent);
    }

    // Which of the signs sample i shows; each may only be judged at some
    // moments (a clock or a share only while the test ran).
    std::vector<int> Shown(size_t i) const {
        // Returns sign categories, not which kind or device showed them. A category may appear
        // twice when two kinds fell, which does no harm as the caller only searches for it.
        std::vector<int> shown;
        const SoakSample& s = mTimeline.Sample(i);
        bool running = mTimeline.RunOf(i) >= 0;
        for (size_t kind = 0; kind < mClocks.size(); kind++) {
            std::optional<double> mhz = running ? mTimeline.KindClock(i, kind) : std::nullopt;
            // With a burst median of 2400 MHz and a limit of 0.97, a clock under 2328 MHz shows
            // the sign.
            if (mhz && mClocks[kind] && *mhz < *mClocks[kind] * mLimits.clockFallShare) shown.push_back(CLOCK);
        }
        // With 0x1 up in the burst, a later 0x5 leaves 0x4 and shows the sign, while 0x1 alone
        // leaves nothing.
        if (s.throttleBits && (*s.throttleBits & NOW_BITS & ~mFlags) != 0) shown.push_back(FLAGS);
        for (size_t d = 0; d < s.coolingStates.size() && d < mCooling.size(); d++) {
            if (s.coolingStates[d] && mCooling[d] && *s.coolingStates[d] > *mCooling[d]) shown.push_back(COOLING);
        }
        if (mTimeline.IntervalInSpan(i)) {
            // The own share is judged by ratio, the two below by added points: an own share of 90%
            // must fall under 81%, while others at 2% must reach 7%.
            if (s.ownPercent && mOwn && *s.ownPercent < *mOwn * mLimits.ownShareFall) shown.push_back(OWN);
            if (s.otherPercent && mOthers && *s.otherPercent >= *mOthers + mLimits.othersPercent) shown.push_back(OTHERS);
            if (s.stealPercent && mSteal && *s.stealPercent >= *mSteal + mLimits.stealPercent) shown.push_back(STEAL);
        }
        return shown;
    }

    // Whether sample i can judge `sign` at all.
    bool Judges(size_t i, int sign) const {
        // Lets FirstLastingChange tell a sign that has gone from a moment that says nothing of it.
        // Without this, the pause between two runs would end a lasting clock fall.
        const SoakSample& s = mTimeline.Sample(i);
        switch (sign) {
        case CLOCK:
            return mTimeline.RunOf(i) >= 0;
        case FLAGS:
            return s.throttleBits.has_value();
        case COOLING:
            return !s.coolingStates.empty();
        // The three shares: own, others' and steal.
        default:
            return mTimeline.IntervalInSpan(i);
        }
    }

    enum { CLOCK, FLAGS, COOLING, OWN, OTHERS, STEAL };

private:
    // Both are references, so the timeline and the limits must outlive this object.
    const Timeline& mTimeline;
    const SoakLimits& mLimits;
    std::vector<std::optional<double>> mClocks;
    uint32_t mFlags = 0;
    std::vector<std::optional<int>> mCooling;
    std::optional<double> mOwn, mOthers, mSteal;
};

// The first sample in [from, to] from which a sign shows and keeps showing
// in every later sample of that stretch that can judge it.
std::optional<double> FirstLastingChange(const Timeline& timeline, const ChangeSigns& signs, double from, double to) {
    // Only the samples of the stretch are weighed; what happens after `to` cannot undo a sign.
    std::vector<size_t> window;
    for (size_t i = 0; i < timeline.Samples(); i++) {
        double at = timeline.Sample(i).seconds;
        if (at >= from && at <= to) window.push_back(i);
    }
    for (size_t w = 0; w < window.size(); w++) {
        for (int sign : signs.Shown(window[w])) {
            // With a low clock at second 61, a normal one at 62 and low ones at 63 and 64, the
            // sign at 61 does not last and 63 is returned. A sign in the window's last sample has
            // nothing after it to refute it, so it counts as lasting.
            bool lasts = true;
            for (size_t later = w + 1; later < window.size() && lasts; later++) {
                // A sample that cannot judge the sign is passed over and neither confirms nor
                // breaks it.
                if (!signs.Judges(window[later], sign)) continue;
                std::vector<int> shown = signs.Shown(window[later]);
                lasts = std::find(shown.begin(), shown.end(), sign) != shown.end();
            }
            if (lasts) return timeline.Sample(window[w]).seconds;
        }
    }
    return std::nullopt;
}

// The first sample at or after `seconds`, for what the machine showed then.
std::optional<size_t> SampleAt(const Timeline& timeline, double seconds) {
    // Relies on the samples being in time order. Nothing is returned when the soak's last sample
    // came before `seconds`.
    for (size_t i = 0; i < timeline.Samples(); i++) {
        if (timeline.Sample(i).seconds >= seconds) return i;
    }
    return std::nullopt;
}

// Before: the burst run; after: the sustained runs. The kind whose clock
// fell most is the one the verdict names.
void SummarizeClockChange(const Timeline& timeline, size_t burstRun, size_t firstSustained, size_t lastRun,
                          SoakSummary& summary) {
    std::vector<size_t> before = timeline.InRuns(burstRun, burstRun);
    std::vector<size_t> after = timeline.InRuns(firstSustained, lastRun);
    std::optional<double> lowestShare;
    for (size_t kind = 0; kind < timeline.Kinds().size(); kind++) {
        std::optional<double> b = timeline.MedianClock(before, kind);
        std::optional<double> a = timeline.MedianClock(after, kind);
        // A kind is compared only if its clock was read on both sides, and the division needs a
        // positive clock before.
        if (!b || !a || *b <= 0) continue;
        double share = *a / *b;
        // Among equal falls the kind listed first stays. With 2400 to 1800 MHz (0.75) and 1800 to
        // 1700 MHz (0.94) the first pair is kept.
        if (lowestShare && share >= *lowestShare) continue;
        lowestShare = share;
        summary.clockBeforeMHz = b;
        summary.clockAfterMHz = a;
        // Left empty when there is one kind, so that ClockPart does not add a processor name that
        // distinguishes nothing.
        summary.clockKind = timeline.OneKind() || timeline.Kinds().size() == 1 ? "" : timeline.Kinds()[kind].name;
    }
}

// The shares of the machine over some samples' seconds within runs.
struct Shares {
    std::optional<double> own;
    std::optional<double> others;
    std::optional<double> steal;
    // A share that was not read counts as 0, so its time appears as idle: own 80 and others 5 with
    // no steal reading give 15.
    double Idle() const { return 100 - own.value_or(0) - others.value_or(0) - steal.value_or(0); }
};

Shares SharesOver(const Timeline& timeline, const std::vector<size_t>& samples) {
    return {timeline.MeanShare(samples, &SoakSample::ownPercent), timeline.MeanShare(samples, &SoakSample::otherPercent),
            timeline.MeanShare(samples, &SoakSample::stealPercent)};
}

// Looks for heat from `from` to the soak's end: a zone close to its trip point, or a cooling
// device working harder than at the soak's first sample.
bool HeatShown(const SoakRecord& record, const SoakLimits& limits, double from) {
    // The baseline is the first sample of the whole soak, not of the slow part, so a device that
    // was already at this state from the beginning is no sign.
    std::vector<std::optional<int>> firstStates =
        record.samples.empty() ? std::vector<std::optional<int>>() : record.samples.front().coolingStates;
    for (const SoakSample& sample : record.samples) {
        if (sample.seconds < from) continue;
        for (size_t z = 0; z < sample.zoneCelsius.size() && z < record.zones.size(); z++) {
            const std::optional<double>& trip = record.zones[z].tripCelsius;
            // A trip of 80 °C with a margin of 1 counts from 79 °C, as the kernel may hold the
            // temperature just under the trip. Zones without a known trip cannot show heat this
            // way.
            if (trip && sample.zoneCelsius[z] && *sample.zoneCelsius[z] >= *trip - limits.tripMarginCelsius) return true;
        }
        for (size_t d = 0; d < sample.coolingStates.size() && d < firstStates.size(); d++) {
            const std::optional<int>& state = sample.coolingStates[d];
            // If the device's state was not read in the first sample, any state above 0 counts.
            if (state && *state > 0 && (!firstStates[d] || *state > *firstStates[d])) return true;
        }
    }
    return false;
}

// The firmware's flags raised during the slow part: set now, or newly set
// since boot during the soak.
uint32_t FlagsRaised(const SoakRecord& record, double from) {
    // The first word read in the soak, even one before `from`, is the baseline for the since-boot
    // bits.
    std::optional<uint32_t> first;
    uint32_t raised = 0;
    for (const SoakSample& sample : record.samples) {
        if (!sample.throttleBits) continue;
        if (!first) first = sample.throttleBits;
        // Catches a condition that came and went between two samples. A first word of 0x10000 and
        // a later 0x50000 give 0x5 & ~0x1 = 0x4: throttled, though no present bit is set.
        uint32_t sinceBoot = (*sample.throttleBits >> THROTTLE_SINCE_BOOT_SHIFT) & ~(*first >> THROTTLE_SINCE_BOOT_SHIFT);
        if (sample.seconds >= from) raised |= (*sample.throttleBits & NOW_BITS) | (sinceBoot & NOW_BITS);
    }
    return raised;
}

// Tries the causes from the most direct evidence to the least: firmware flags, a clock fall, a
// lost share of the machine, then a text that depends on whether a clock was seen. The first that
// fits returns. The sustained share, the clocks and clockFell must already be set in the summary.
// Each path leaves a cause other than None, on which ComposeVerdict relies.
void JudgeCause(const SoakRecord& record, const Timeline& timeline, const SoakLimits& limits, double slowFrom,
                size_t burstRun, size_t firstSustained, size_t lastRun, SoakSummary& summary) {
    uint32_t flags = FlagsRaised(record, slowFrom);
    for (const FlagCauseRow& row : FLAG_CAUSES) {
        if ((flags & row.bit) == 0) continue;
        summary.cause = row.cause;
        summary.causeText = row.text;
        return;
    }
    // A sustained share of 0.80 is a figure fall of 0.20, the measure against which the clock and
    // the own share are weighed below.
    double figureFall = 1 - summary.sustainedShare.value_or(1);
    if (summary.clockFell) {
        // clockFell is true only when both clocks were read, so they can be dereferenced here.
        double clockFall = 1 - *summary.clockAfterMHz / *summary.clockBeforeMHz;
        // For a figure fall of 0.20 and a part of 0.5, the clock must have fallen by at least
        // 0.10; 2400 to 1800 MHz is 0.25 and explains it. A smaller fall goes on to the shares.
        if (clockFall >= limits.clockExplainsPart * figureFall) {
            // The look-back is needed because the temperature may peak before the clock drops and
            // be lower once it has.
            bool heat = HeatShown(record, limits, slowFrom - HEAT_LEAD_SECONDS);
            summary.cause = heat ? SoakCause::Thermal : SoakCause::Cap;
            summary.causeText = heat ? THERMAL_CAUSE : CAP_CAUSE;
            return;
        }
    }
    // The figure goes with this program's share of the machine: where that
    // share fell with it, whoever took the time (others, the hypervisor, or
    // nobody: a quota left it idle) is the cause.
    Shares was = SharesOver(timeline, timeline.InRuns(burstRun, burstRun));
    Shares is = SharesOver(timeline, timeline.InRuns(firstSustained, lastRun));
    SoakCause taker = SoakCause::None;
    // With a figure fall of 0.20 and a part of 0.5, an own share of 90% must drop under 81% before
    // someone is sought who took the time.
    if (was.own && is.own && *is.own < *was.own * (1 - limits.clockExplainsPart * figureFall)) {
        double othersGain = is.others.value_or(0) - was.others.value_or(0);
        double stealGain = is.steal.value_or(0) - was.steal.value_or(0);
        double idleGain = is.Idle() - was.Idle();
        // Exactly one of these three holds; ties go to others first, then to steal. Own 90 to 60
        // with others 2 to 4 and no steal makes idle 8 to 36, a gain of 28 against 2, so the taker
        // is Hidden.
        if (othersGain >= stealGain && othersGain >= idleGain) taker = SoakCause::Others;
        if (stealGain > othersGain && stealGain >= idleGain) taker = SoakCause::Steal;
        if (idleGain > othersGain && idleGain > stealGain) taker = SoakCause::Hidden;
    } else if (is.others && *is.others >= was.others.value_or(0) + limits.othersPercent) {
        // Here the own share was not seen to fall enough, but others gained the set number of
        // points over the burst.
        taker = SoakCause::Others;
    } else if (is.steal && *is.steal >= was.steal.value_or(0) + limits.stealPercent) {
        taker = SoakCause::Steal;
    }
    char text[96];
    // A gain alone is not enough: others must also use the minimum share of the machine. Growing
    // from 0 to 2% can make them the taker above, yet is too little to blame, and the decision
    // goes on to the end.
    if (taker == SoakCause::Others && is.others && *is.others >= limits.othersPercent) {
        std::snprintf(text, sizeof text, "others used %ld%% of the machine", std::lround(*is.others));
        summary.cause = SoakCause::Others;
        summary.causeText = text;
        return;
    }
    if (taker == SoakCause::Steal && is.steal && *is.steal >= limits.stealPercent) {
        std::snprintf(text, sizeof text, "a hypervisor's steal took %ld%% of the machine", std::lround(*is.steal));
        summary.cause = SoakCause::Steal;
        summary.causeText = text;
        return;
    }
    // Reached with Hidden as the taker, with none, or with one too small to name. Only a clock
    // read both in the burst and in the sustained runs allows the claim that it is hidden.
    bool clockSeen = summary.clockBeforeMHz && summary.clockAfterMHz;
    summary.cause = clockSeen ? SoakCause::Hidden : SoakCause::Unseen;
    summary.causeText = clockSeen ? HIDDEN_CAUSE : UNSEEN_CAUSE;
}

std::string ClockPart(const SoakSummary& summary) {
    if (!summary.clockBeforeMHz || !summary.clockAfterMHz) return "clock not seen";
    // Held means the fall stayed within the limit: with 0.97, 2400 to 2350 MHz reads "clock held
    // at 2400 MHz", the figure of the burst.
    if (!summary.clockFell) return "clock held at " + MHzText(*summary.clockBeforeMHz);
    std::string text = "clock " + std::to_string(std::lround(*summary.clockBeforeMHz)) + " → " +
                       MHzText(*summary.clockAfterMHz);
    return summary.clockKind.empty() ? text : text + " on the " + summary.clockKind + " processors";
}

void ComposeVerdict(SoakSummary& summary, bool slowed) {
    std::string share = Percent(*summary.sustainedShare);
    // JudgeCause never leaves None, so None here means that it was not called and there was no
    // slow-down to explain.
    if (summary.cause == SoakCause::None) {
        summary.verdict = "steady: sustained " + share + " of burst";
        return;
    }
    std::string heat = summary.celsiusAtSlowdown ? " at " + CelsiusText(*summary.celsiusAtSlowdown) : "";
    // Without a run from which all later ones stayed low there is no moment to name, so the spread
    // of the runs is given. The onset time is read only when `slowed` is true, as it is set only
    // then.
    std::string lead = slowed ? "throttled after " + SoakDurationText(*summary.slowdownBeganSeconds)
                              : "uneven: runs from " + Percent(*summary.lowestShare) + " to " +
                                    Percent(*summary.highestShare) + " of the first";
    // Put together, for example: "throttled after 2 min 5 s: sustained 80% of burst, clock 2400 →
    // 1800 MHz at 80 °C (thermal)".
    summary.verdict =
        lead + ": sustained " + share + " of burst, " + ClockPart(summary) + heat + " (" + summary.causeText + ")";
}

// Also called when no run delivered a figure; the notes that rest on shares or ratios then drop
// out, as their optionals are unset.
void AddNotes(const SoakRecord& record, const std::vector<const SoakRun*>& undelivered, SoakSummary& summary) {
    if (record.partial) {
        // Inserted in front because earlier steps have already added notes. SoakSummaryLines
        // recognises this one by its "partial:" beginning, so the two must change together.
        summary.notes.insert(summary.notes.begin(),
                             "partial: stopped after " + SoakDurationText(record.endedSeconds) + " of " +
                                 SoakDurationText(record.plannedSeconds) + "; this is the summary of the " +
                                 std::to_string(summary.runs) + (summary.runs == 1 ? " run" : " runs") + " made");
    }
    if (!undelivered.empty()) {
        std::string numbers;
        for (const SoakRun* run : undelivered) numbers += (numbers.empty() ? "" : ", ") + std::to_string(run->number);
        summary.notes.push_back(std::to_string(undelivered.size()) +
                                (undelivered.size() == 1 ? " run delivered no figure (run " : " runs delivered no figure (runs ") +
                                numbers + ")");
    }
    if (summary.ownPercentBefore && summary.ownPercentAfter &&
        *summary.ownPercentAfter < *summary.ownPercentBefore * SOAK_LIMITS.ownShareFall) {
        summary.notes.push_back("this program had " + Percent(*summary.ownPercentAfter / 100) +
                                " of the machine's processor time in the sustained runs against " +
                                Percent(*summary.ownPercentBefore / 100) +
                                " in the first: something limits its share (a quota?)");
    }
    if (summary.highestShare && *summary.highestShare > BURST_SUSPECT_SHARE) {
        // The share is relative to the first run: 1.12 reads "12% above the first".
        summary.notes.push_back("a later run was " + Percent(*summary.highestShare - 1) +
                                " above the first: the first run may have been held back (see its verdicts)");
    }
    if (summary.otherPercentDuringRuns && *summary.otherPercentDuringRuns >= SOAK_LIMITS.othersPercent) {
        summary.notes.push_back("others used " + Percent(*summary.otherPercentDuringRuns / 100) +
                                " of the machine while the test ran: the figures are not this machine's alone");
    }
    int disturbed = 0;
    for (const SoakRun& run : record.runs) {
        // A run without verdicts counts as clean, so that missing evidence is not reported as a
        // disturbance.
        bool clean = run.verdicts.empty() || (run.verdicts.size() == 1 && run.verdicts.front() == "clean");
        if (!clean) disturbed++;
    }
    if (disturbed > 0) {
        summary.notes.push_back(std::to_string(disturbed) + " of " + std::to_string(record.runs.size()) +
                                " runs had a verdict other than clean (see each run's verdicts in the soak file)");
    }
    for (const std::string& line : record.cannotSee) summary.notes.push_back(line);
}

}  // namespace

// Returns at least one kind in every case, so callers can index the list. Without recorded kinds
// it is the union of the policies' processors, which is empty when there are no policies either.
std::vector<SoakKind> SoakClockKinds(const SoakRecord& record) {
    if (!record.kinds.empty()) return record.kinds;
    SoakKind all;
    all.name = "all processors";
    for (const SoakPolicy& policy : record.policies) {
        for (int cpu : policy.cpus) {
            // Two policies may list the same processor; it is kept once.
            if (!Contains(all.cpus, cpu)) all.cpus.push_back(cpu);
        }
    }
    std::sort(all.cpus.begin(), all.cpus.end());
    return {all};
}

// The lowest reading among the policies that clock the kind, so one slowed cluster is not masked
// by a faster one. The effective clock serves only when no such policy gave a reading.
std::optional<double> SoakKindClock(const SoakRecord& record, const SoakSample& sample, const SoakKind& kind) {
    bool allAsOne = record.kinds.empty();
    std::optional<double> lowest;
    // Policies and readings are aligned by index; stopping at the shorter list covers a sample
    // with fewer entries.
    for (size_t p = 0; p < record.policies.size() && p < sample.policyMHz.size(); p++) {
        const CpuNumbers& cpus = record.policies[p].cpus;
        // A single policy that lists no processors is taken to clock every kind, since there is no
        // other it could be confused with.
        bool covers = allAsOne || Intersect(cpus, kind.cpus) || (record.policies.size() == 1 && cpus.empty());
        if (!covers || !sample.policyMHz[p]) continue;
        if (!lowest || *sample.policyMHz[p] < *lowest) lowest = sample.policyMHz[p];
    }
    if (lowest) return lowest;
    // The effective clock was measured on one processor, so with several kinds it speaks only for
    // the kind holding that processor. Without recorded kinds it stands for the whole machine.
    if (sample.effectiveMHz && (allAsOne || (sample.effectiveCpu && Contains(kind.cpus, *sample.effectiveCpu)))) {
        return sample.effectiveMHz;
    }
    return std::nullopt;
}

// Compares all zones whatever their type, and returns nothing if none could be read.
std::optional<double> SoakHottest(const SoakSample& sample) {
    std::optional<double> hottest;
    for (const std::optional<double>& celsius : sample.zoneCelsius) {
        if (celsius && (!hottest || *celsius > *hottest)) hottest = celsius;
    }
    return hottest;
}

const std::vector<ThrottleBitRow>& ThrottleBitRows() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The order matches FLAG_CAUSES.
    static const std::vector<ThrottleBitRow> rows = {
        {THROTTLE_UNDER_VOLTAGE, "under-voltage"},
        {THROTTLE_FREQUENCY_CAPPED, "frequency capped"},
        {THROTTLE_SOFT_TEMPERATURE_LIMIT, "soft temperature limit"},
        {THROTTLE_THROTTLED, "throttled"},
    };
    return rows;
}

// Looks at the low bits only. For 0x50000 the list is empty; shifted down by 16 the same word
// gives "under-voltage" and "throttled".
std::vector<std::string> ThrottleFlagNames(uint32_t bits) {
    std::vector<std::string> names;
    for (const ThrottleBitRow& row : ThrottleBitRows()) {
        if ((bits & row.bit) != 0) names.push_back(row.name);
    }
    return names;
}

const char* SoakCauseKey(SoakCause cause) {
    for (const CauseRow& row : CAUSE_ROWS) {
        if (row.cause == cause) return row.key;
    }
    return "none";
}

std::string SoakDurationText(double seconds) {
    // Rounded before the unit is chosen: 59.6 gives "1 min" rather than "60 s", and 125 gives "2
    // min 5 s". Negative times read "0 s".
    long whole = std::lround(std::max(seconds, 0.0));
    if (whole < 60) return std::to_string(whole) + " s";
    std::string text = std::to_string(whole / 60) + " min";
    return whole % 60 == 0 ? text : text + " " + std::to_string(whole % 60) + " s";
}

std::string SoakFigureText(double figure) {
    char text[64];
    // The format is chosen before rounding: 12.34 gives "12.3" and 1234.6 gives "1235", but 99.96
    // is under 100 and gives "100.0".
    std::snprintf(text, sizeof text, figure < 100 ? "%.1f" : "%.0f", figure);
    return text;
}

// The clocks and the peak come first, as they need no figure. Then come the burst and sustained
// figures, the onset, the clock change, the cause, the verdict and the notes, each resting on the
// ones before.
SoakSummary SummarizeSoak(const SoakRecord& record, const SoakLimits& limits) {
    SoakSummary summary;
    summary.runs = static_cast<int>(record.runs.size());
    summary.partial = record.partial;
    summary.plannedSeconds = record.plannedSeconds;
    summary.endedSeconds = record.endedSeconds;
    summary.unit = record.settings.unit;
    Timeline timeline(record);
    SummarizeClocks(timeline, limits, summary);
    SummarizePeak(record, summary);

    std::vector<size_t> delivered;
    std::vector<const SoakRun*> undelivered;
    for (size_t i = 0; i < record.runs.size(); i++) {
        // Zero, negative, NaN and infinite figures all count as not delivered, so the burst is a
        // positive number that can be divided by.
        if (record.runs[i].value > 0 && std::isfinite(record.runs[i].value)) {
            delivered.push_back(i);
        } else {
            undelivered.push_back(&record.runs[i]);
        }
    }
    summary.deliveredRuns = static_cast<int>(delivered.size());
    if (delivered.empty()) {
        summary.verdict = "no run delivered a figure";
        AddNotes(record, undelivered, summary);
        return summary;
    }
    // The burst is the first run that delivered a figure, not the fastest one; AddNotes remarks on
    // a later run well above it.
    const SoakRun& burstRun = record.runs[delivered.front()];
    double burst = burstRun.value;
    summary.burst = burst;
    // A third, rounded up: 10 delivered runs give 4, and 1 to 3 give 1. It is never 0 here, so the
    // median has a value. With a single run, burst and sustained are the same run.
    size_t sustainedCount = (delivered.size() + 2) / 3;
    std::vector<double> sustained;
    for (size_t i = delivered.size() - sustainedCount; i < delivered.size(); i++) {
        sustained.push_back(record.runs[delivered[i]].value);
    }
    summary.sustainedRuns = static_cast<int>(sustainedCount);
    summary.sustained = Median(sustained);
    summary.sustainedInterval = SustainedInterval(sustained, limits.confidence);
    summary.sustainedShare = *summary.sustained / burst;
    for (size_t i : delivered) {
        double share = record.runs[i].value / burst;
        if (!summary.lowestShare || share < *summary.lowestShare) summary.lowestShare = share;
        if (!summary.highestShare || share > *summary.highestShare) summary.highestShare = share;
    }

    // The first run from which every run stayed 5% or more below the burst.
    std::optional<size_t> onset;
    // Walks back from the last run and stops at the first one above the limit. For 100, 98, 94, 90
    // and a limit of 0.95, 90 and 94 pass and 98 stops it, so onset is 2. The condition never lets
    // d be 0, so the burst is not tested and onset - 1 is a valid index.
    for (size_t d = delivered.size(); d-- > 1;) {
        if (record.runs[delivered[d]].value > burst * limits.slowedShare) break;
        onset = d;
    }
    bool slowedOverall = *summary.sustainedShare <= limits.slowedShare;
    // Translated from a position among the delivered runs to an index in record.runs, which is
    // what the timeline works with.
    size_t firstSustained = delivered[delivered.size() - sustainedCount];
    size_t lastRun = delivered.back();
    SummarizeClockChange(timeline, delivered.front(), firstSustained, lastRun, summary);
    // Must be set after SummarizeClockChange, which fills both clocks, and before JudgeCause and
    // ClockPart, which read it.
    summary.clockFell = summary.clockBeforeMHz && summary.clockAfterMHz &&
                        *summary.clockAfterMHz < *summary.clockBeforeMHz * limits.clockFallShare;
    std::vector<size_t> burstSamples = timeline.InRuns(delivered.front(), delivered.front());
    std::vector<size_t> sustainedSamples = timeline.InRuns(firstSustained, lastRun);
    summary.ownPercentBefore = timeline.MeanShare(burstSamples, &SoakSample::ownPercent);
    summary.ownPercentAfter = timeline.MeanShare(sustainedSamples, &SoakSample::ownPercent);
    summary.otherPercentAfter = timeline.MeanShare(sustainedSamples, &SoakSample::otherPercent);
    // Safe from wrapping below 0, as at least one run exists once a figure was delivered.
    summary.otherPercentDuringRuns =
        timeline.MeanShare(timeline.InRuns(0, record.runs.size() - 1), &SoakSample::otherPercent);

    // Both are needed: the last runs stayed low, and enough of them did to pull the sustained
    // median down with them.
    bool slowed = onset && slowedOverall;
    // With 10 runs the sustained figure is the median of the last 4; if only the last one is low,
    // that median hardly moves.
    if (onset && !slowedOverall) {
        const SoakRun& late = record.runs[delivered[*onset]];
        summary.notes.push_back("the figure fell 5% or more below the burst in run " + std::to_string(late.number) +
                                " (" + SoakDurationText(late.startSeconds) +
                                ") and stayed there, too late to move the sustained figure");
    }
    if (slowed) {
        const SoakRun& first = record.runs[delivered[*onset]];
        const SoakRun& before = record.runs[delivered[*onset - 1]];
        ChangeSigns signs(timeline, limits, burstSamples);
        // The search starts in the last run that still held, because a fall near its end may cost
        // that run too little to put it under the limit.
        std::optional<double> change = FirstLastingChange(timeline, signs, before.startSeconds, first.endSeconds);
        // Without a lasting sign the start of the first slow run is the best time known.
        summary.slowdownBeganSeconds = change ? *change : first.startSeconds;
        summary.slowdownRun = first.number;
        // There may be no sample at or after that time; the temperature is then left out of the
        // verdict.
        if (std::optional<size_t> at = SampleAt(timeline, *summary.slowdownBeganSeconds)) {
            summary.celsiusAtSlowdown = timeline.Hottest(*at);
        }
    }
    if (slowed || slowedOverall) {
        // Without an onset the slow part is taken to begin with the first of the sustained runs.
        double slowFrom = slowed ? *summary.slowdownBeganSeconds : record.runs[firstSustained].startSeconds;
        JudgeCause(record, timeline, limits, slowFrom, delivered.front(), firstSustained, lastRun, summary);
    }
    ComposeVerdict(summary, slowed);
    AddNotes(record, undelivered, summary);
    return summary;
}

std::string SoakRunLine(const SoakRecord& record, size_t runIndex) {
    const SoakRun& run = record.runs[runIndex];
    std::string line = "run " + std::to_string(run.number) + " at " + ClockTime(run.endSeconds) + ": ";
    // Written as a negated comparison so that NaN is caught as well as 0.
    if (!(run.value > 0)) return line + "no figure";
    line += SoakFigureText(run.value) + " " + record.settings.unit;
    const SoakRun* first = nullptr;
    // This run has a figure, so the search ends at it at the latest and never picks a later run as
    // the reference.
    for (const SoakRun& earlier : record.runs) {
        if (earlier.value > 0) {
            first = &earlier;
            break;
        }
    }
    // Compared by address, not by value: only the reference run itself goes without a percentage.
    if (first != nullptr && first != &run) line += ", " + Percent(run.value / first->value) + " of the first";
    Timeline timeline(record);
    std::vector<size_t> during = timeline.InRuns(runIndex, runIndex);
    std::optional<double> hottest;
    // The highest reading within this run's span, where the clock below is a median over the same
    // samples.
    for (size_t i : during) {
        std::optional<double> celsius = timeline.Hottest(i);
        if (celsius && (!hottest || *celsius > *hottest)) hottest = celsius;
    }
    if (hottest) line += ", " + CelsiusText(*hottest);
    std::string clocks;
    for (size_t kind = 0; kind < timeline.Kinds().size(); kind++) {
        std::optional<double> mhz = timeline.MedianClock(during, kind);
        // One figure per kind in the record's order, such as "2400/1800"; a kind without a reading
        // is left out.
        if (mhz) clocks += (clocks.empty() ? "" : "/") + std::to_string(std::lround(*mhz));
    }
    if (!clocks.empty()) line += ", " + clocks + " MHz";
    return line;
}

// Describes the run in progress, one more than those recorded, beside the last finished one. After
// runs of 100, 97 and 90 it reads "Run 4, 90% of first".
std::string SoakRowText(const SoakRecord& record) {
    std::string text = "Run " + std::to_string(record.runs.size() + 1);
    const SoakRun* first = nullptr;
    for (const SoakRun& run : record.runs) {
        if (run.value > 0 && first == nullptr) first = &run;
    }
    // With no figure yet, or only the first one, there is nothing to compare, so the run number
    // stands alone.
    if (first == nullptr || record.runs.empty() || &record.runs.back() == first) return text;
    const SoakRun& last = record.runs.back();
    return text + ", " + (last.value > 0 ? Percent(last.value / first->value) : std::string("-")) + " of first";
}

std::vector<std::string> SoakSummaryLines(const SoakSummary& summary) {
    const std::string unit = summary.unit.empty() ? "" : " " + summary.unit;
    std::vector<std::string> lines;
    for (const std::string& note : summary.notes) {
        // rfind with position 0 matches only at the beginning, so this is a test for a prefix. The
        // partial note goes above the figures; the loop at the end prints the others.
        if (note.rfind("partial:", 0) == 0) lines.push_back(note);
    }
    // Without a burst none of the figures below are set, and dereferencing them would be
    // undefined.
    if (!summary.burst) {
        lines.push_back("verdict:          " + summary.verdict);
        return lines;
    }
    lines.push_back("burst:            " + SoakFigureText(*summary.burst) + unit + " (the first run)");
    std::string sustained = "sustained:        " + SoakFigureText(*summary.sustained) + unit + ", the median of the last " +
                            (summary.sustainedRuns == 1 ? std::string("run") : std::to_string(summary.sustainedRuns) + " runs");
    // A single run has no range worth showing, as its lowest and highest are the same.
    if (summary.sustainedRuns > 1 && summary.sustainedInterval) {
        const ConfidenceInterval& interval = *summary.sustainedInterval;
        std::string range = SoakFigureText(interval.low) + " to " + SoakFigureText(interval.high);
        // The small tolerance keeps a confidence that equals the limit but for rounding on the
        // first side. Three runs reach only 75% and are shown as a range with that remark.
        sustained += interval.confidence >= SOAK_LIMITS.confidence - 1e-9
                         ? " (" + Percent(SOAK_LIMITS.confidence) + " interval " + range + ")"
                         : " (range " + range + ", a " + Percent(interval.confidence) + " interval: too few runs for " +
                               Percent(SOAK_LIMITS.confidence) + ")";
    }
    lines.push_back(sustained);
    lines.push_back("sustained/burst:  " + Percent(*summary.sustainedShare));
    lines.push_back("slow-down began:  " +
                    (summary.slowdownBeganSeconds ? SoakDurationText(*summary.slowdownBeganSeconds) + " (in run " +
                                                        std::to_string(*summary.slowdownRun) + ")"
                                                  : std::string("never: the figure held within 5% of the burst")));
    lines.push_back("peak temperature: " + (summary.peakCelsius ? CelsiusText(*summary.peakCelsius) + " (" +
                                                                      summary.peakZone + ", at " +
                                                                      SoakDurationText(summary.peakSeconds) + ")"
                                                                : std::string("not seen")));
    std::string clocks;
    for (const KindClock& clock : summary.kindClocks) {
        // The lowest clock was taken while the test ran, so an idle clock between runs does not
        // appear here.
        std::string figure = clock.lowestMHz ? MHzText(*clock.lowestMHz) : "not seen";
        clocks += (clocks.empty() ? "" : "; ") +
                  (summary.kindClocks.size() == 1 ? figure : clock.name + ": " + figure);
    }
    lines.push_back("lowest clock:     " + clocks);
    lines.push_back("verdict:          " + summary.verdict);
    for (const std::string& note : summary.notes) {
        if (note.rfind("partial:", 0) != 0) lines.push_back("note: " + note);
    }
    return lines;
}
