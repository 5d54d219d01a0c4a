/*
 * Sets stored results side by side, with the first file as the reference. LoadComparedFiles reads
 * each results file and its evidence; CompareFiles computes the machine drift first, because the
 * test rows need it, then takes each group through its score row, test rows, geometric mean and
 * interval. The remaining functions turn a finished Comparison into marks, notes and shown ratios.
 * Per-file vectors follow the order of the files, so one index reaches the same file in figures,
 * ratios, noise and drift. A missing ratio travels as NaN and an unknown spread as an enum value,
 * so a gap in one file does not stop the comparison.
 */
#include "compare/Comparison.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "results/TestCatalog.h"
#include "statistics/Descriptive.h"

namespace {

// Zero, negative, infinite and NaN figures are all refused, so what passes can be a divisor or go
// into a logarithm.
bool UsableFigure(double figure) { return std::isfinite(figure) && figure > 0; }

// Appends one ratio per figure, so it runs once per row and only after the figures are complete.
// The first ratio is 1 when the first figure is usable; when it is not, the whole row is NaN.
void FillRatios(ComparisonRow& row, bool lowerIsBetter) {
    for (double figure : row.figures) row.ratios.push_back(RatioToReference(row.figures[0], figure, lowerIsBetter));
}

ComparisonRow TreskRow(const TestGroupDescriptor& group, const std::vector<ComparedFile>& files) {
    // The -1 marks a score row: FigureMarks and the JSON test for it before they use the number as
    // an index into the tests. Such a row gets no noise entries.
    ComparisonRow row{group.scoreName, "", -1, group.number, {}, {}};
    for (const ComparedFile& file : files) row.figures.push_back(GroupScore(file.results, group.number));
    FillRatios(row, false);
    return row;
}

// Why the spread of two files' runs cannot be known, before comparing them.
SpreadUnknown SpreadUnknownBefore(size_t firstRuns, size_t runs, double ratio) {
    const size_t mostRuns = static_cast<size_t>(MAX_TEST_ITERATIONS);
    // Too many runs is tested before too few, so 2 runs against a number above the maximum report
    // ManyRuns.
    if (firstRuns > mostRuns || runs > mostRuns) return SpreadUnknown::ManyRuns;
    if (firstRuns < FEWEST_RUNS_FOR_SPREAD || runs < FEWEST_RUNS_FOR_SPREAD) return SpreadUnknown::FewRuns;
    // Both files may have enough runs while the stored figures still give no ratio; the spread is
    // then unknown for that reason.
    return std::isfinite(ratio) ? SpreadUnknown::No : SpreadUnknown::Other;
}

// Whether the interval reaches into the span between 1 and the machine's
// own ratio: the difference may be the machine's, not the test's.
bool ReachesIntoDrift(const RatioEstimate& estimate, const std::optional<double>& machineRatio) {
    if (!machineRatio) return false;
    // The machine's ratio may lie on either side of 1, so the span is sorted first. With a machine
    // ratio of 0.86 the span is 0.86 to 1: an interval of 0.80 to 0.90 reaches into it, while 0.70
    // to 0.80 and 1.05 to 1.10 do not.
    double low = std::min(1.0, *machineRatio);
    double high = std::max(1.0, *machineRatio);
    return estimate.low <= high && estimate.high >= low;
}

// The runs of `file` against the first file's, oriented like the ratios.
RunsComparison CompareRuns(const std::vector<double>& firstRuns, const std::vector<double>& runs, double ratio,
                           bool lowerIsBetter, const std::optional<double>& machineRatio) {
    RunsComparison compared;
    compared.runs = runs.size();
    compared.unknown = SpreadUnknownBefore(firstRuns.size(), runs.size(), ratio);
    if (compared.unknown != SpreadUnknown::No) return compared;
    // Swapping the samples inverts the estimated ratio, just as RatioToReference inverts its
    // division, so above 1 means better for both kinds of test.
    SampleComparison samples = lowerIsBetter ? CompareSamples(runs, firstRuns) : CompareSamples(firstRuns, runs);
    if (samples.fault != SampleFault::None) {
        // Returning here leaves the spread at its initial Unknown, so readers do not take the
        // samples for a result.
        compared.unknown = samples.fault == SampleFault::TooMany ? SpreadUnknown::ManyRuns : SpreadUnknown::Other;
        return compared;
    }
    compared.samples = samples;
    compared.spread =
        JudgeDifference(samples) == DifferenceVerdict::Significant ? RatioNoise::Significant : RatioNoise::WithinNoise;
    // Drift can only take significance away, never add it. The samples stay filled, so ShownRatio
    // still gives the estimated ratio of a row held within the drift.
    if (compared.spread == RatioNoise::Significant && ReachesIntoDrift(samples.shift, machineRatio)) {
        compared.spread = RatioNoise::WithinNoise;
        compared.withinDrift = true;
    }
    return compared;
}

// Pushes exactly one entry per file, which keeps the noise aligned with the ratios. It needs a
// test row, since row.test is used as an index, and the ratios must already be filled because
// CompareRuns reads them.
void FillNoise(ComparisonRow& row, const std::vector<ComparedFile>& files, const std::vector<MachineDrift>& drift) {
    std::vector<double> firstRuns = UsableRuns(files[0].evidence.tests[row.test].iterations);
    for (size_t file = 0; file < files.size(); file++) {
        std::vector<double> runs = UsableRuns(files[file].evidence.tests[row.test].iterations);
        if (file == 0) {
            // The first file is not compared with itself: its entry carries a run count, and its
            // spread stays Unknown.
            RunsComparison own;
            own.runs = runs.size();
            row.noise.push_back(own);
        } else {
            const MachineDrift& machine = drift[file];
            // A processor test is held against the drift of the processor probe, any other test
            // against that of the memory probe.
            row.noise.push_back(CompareRuns(firstRuns, runs, row.ratios[file], LowerIsBetter(row.test),
                                            IsCpuTest(row.test) ? machine.processorRatio : machine.memoryRatio));
        }
    }
}

// The group's mean with an interval, over the tests that have a ratio:
// unknown when one of them has no known spread.
GroupEstimate GroupEstimateOf(const std::vector<ComparisonRow>& rows, size_t firstTestRow, size_t file) {
    // Starts as Unknown, so each early return below reports a group without a known interval.
    GroupEstimate group;
    std::vector<RatioEstimate> tests;
    for (size_t row = firstTestRow; row < rows.size(); row++) {
        // A test without a ratio is skipped here as it is in GeometricMean, so both cover the same
        // tests.
        if (!std::isfinite(rows[row].ratios[file])) continue;
        const RunsComparison& noise = rows[row].noise[file];
        // One test with a ratio but no known spread makes the whole group unknown. Leaving it out
        // would give an interval for a mean over fewer tests than the geometric mean shown.
        if (noise.spread == RatioNoise::Unknown) return group;
        tests.push_back(noise.samples.shift);
    }
    GroupRatio mean = GeometricMeanOfRatios(tests);
    if (mean.fault != SampleFault::None) return group;
    group.mean = mean.mean;
    // The interval must lie wholly on one side of 1: 1.02 to 1.08 is significant, 0.97 to 1.05 is
    // not, and an end at exactly 1 counts as within the noise.
    group.spread = mean.mean.low > 1 || mean.mean.high < 1 ? RatioNoise::Significant : RatioNoise::WithinNoise;
    return group;
}

// The order matters: figures first, then ratios from them, then noise, which reads the ratios. The
// display divisor is the same for each file and cancels out of the ratios.
ComparisonRow TestRow(int test, int groupIndex, const std::vector<ComparedFile>& files,
                      const std::vector<MachineDrift>& drift) {
    const TestDescriptor& descriptor = TEST_CATALOG[test];
    ComparisonRow row{descriptor.name, descriptor.unitText, test, groupIndex, {}, {}};
    for (const ComparedFile& file : files) {
        row.figures.push_back(file.results.testResults[test] / descriptor.displayDivisor);
    }
    FillRatios(row, LowerIsBetter(test));
    for (const ComparedFile& file : files) {
        row.placedElsewhere.push_back(PlacedOnOtherKinds(files[0].evidence, file.evidence, test));
    }
    FillNoise(row, files, drift);
    return row;
}

// The kinds every file has runs of, counted from 1.
size_t KindsInEveryFile(const std::vector<ComparedFile>& files) {
    // Starts from the first file's count and takes the minimum: files with 3 and 2 kinds give 2,
    // and a single file without runs by kind gives 0 and thus no kind rows.
    size_t kinds = files.empty() ? 0 : files[0].evidence.perKind.size();
    for (const ComparedFile& file : files) kinds = std::min(kinds, file.evidence.perKind.size());
    return kinds;
}

std::vector<ComparisonRow> KindRows(const std::vector<ComparedFile>& files) {
    std::vector<ComparisonRow> rows;
    const TestGroupDescriptor& group = TEST_GROUPS[CPU_TEST_GROUP];
    for (size_t kind = 0; kind < KindsInEveryFile(files); kind++) {
        for (int test = group.firstTest; test <= group.lastTest; test++) {
            const TestDescriptor& descriptor = TEST_CATALOG[test];
            ComparisonRow row{descriptor.name, descriptor.unitText, test, group.number, {}, {}};
            // The row counts kinds from 1 because 0 means that a row is not by kind; readers
            // subtract 1 to index perKind.
            row.kind = static_cast<int>(kind) + 1;
            bool anyFigure = false;
            for (const ComparedFile& file : files) {
                row.figures.push_back(file.evidence.perKind[kind].figures[test]);
                anyFigure = anyFigure || row.figures.back() > 0;
            }
            FillRatios(row, LowerIsBetter(test));
            // A test that no file has a positive figure for on this kind gets no row. If only some
            // files have one, the row stays and the gaps show as NaN ratios.
            if (anyFigure) rows.push_back(row);
        }
    }
    return rows;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    // Both identities must be known: two failed lookups both hold device 0 and inode 0 and would
    // otherwise pass as the same file.
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

// Per file, the first earlier file that is the same file, or -1.
std::vector<int> SameFiles(const std::vector<ComparedFile>& files) {
    std::vector<int> same;
    for (size_t file = 0; file < files.size(); file++) {
        int earlier = -1;
        // The search stops at the first match, so three names of one file give -1, 0, 0: later
        // names point to the earliest one, not to each other.
        for (size_t other = 0; other < file && earlier < 0; other++) {
            if (SameFile(files[other].identity, files[file].identity)) earlier = static_cast<int>(other);
        }
        same.push_back(earlier);
    }
    return same;
}

bool VersionsDiffer(const std::vector<ComparedFile>& files) {
    return std::any_of(files.begin(), files.end(), [&](const ComparedFile& file) {
        // Comparing with the first file is enough, since files that all equal it also equal one
        // another. With no files the lambda is not run, so files[0] is not touched.
        return file.results.programVersion != files[0].results.programVersion;
    });
}

std::string FileNumber(size_t file) { return "#" + std::to_string(file + 1); }

FileIdentity IdentityOf(const std::string& path) {
    FileIdentity identity;
    struct stat info {};
    // stat follows symbolic links, so a link gets the identity of its target. On failure the
    // identity stays unknown and matches no file.
    if (stat(path.c_str(), &info) != 0) return identity;
    identity.known = true;
    identity.device = static_cast<unsigned long long>(info.st_dev);
    identity.inode = static_cast<unsigned long long>(info.st_ino);
    return identity;
}

// Whether the file's evidence says anything about `test` that a row shows.
bool EvidenceOfTest(const EvidenceSidecar& evidence, int test) {
    const TestEvidence& entry = evidence.tests[test];
    return !entry.verdicts.empty() || !entry.iterations.empty() || !entry.placementKinds.empty();
}

}  // namespace

std::string SpreadUnknownText(SpreadUnknown why) {
    switch (why) {
    case SpreadUnknown::No:
        return "";
    case SpreadUnknown::FewRuns:
        return "fewer than " + std::to_string(FEWEST_RUNS_FOR_SPREAD) + " runs";
    case SpreadUnknown::ManyRuns:
        return "more than " + std::to_string(MAX_TEST_ITERATIONS) + " runs";
    case SpreadUnknown::Other:
        break;
    }
    return "no comparable runs";
}

bool UnsignedEvidence(const ComparedFile& file) {
    return file.evidence.present && file.evidence.signature == EvidenceSignature::Unsigned;
}

// Marks are joined in a fixed order: verdicts, placement, unsigned. Score rows, files out of range
// and files without evidence get an empty string before anything is indexed.
std::string FigureMarks(const Comparison& comparison, const ComparisonRow& row, size_t file) {
    if (row.test < 0 || file >= comparison.files.size()) return "";
    const ComparedFile& compared = comparison.files[file];
    const EvidenceSidecar& evidence = compared.evidence;
    if (!evidence.present) return "";
    bool byKind = row.kind > 0 && static_cast<size_t>(row.kind) <= evidence.perKind.size();
    std::string marks = byKind ? VerdictMarks(evidence.perKind[row.kind - 1].verdicts[row.test])
                               : VerdictMarks(evidence.tests[row.test].verdicts);
    bool elsewhere = file < row.placedElsewhere.size() && row.placedElsewhere[file];
    if (elsewhere) marks += PLACEMENT_MARK.mark;
    // The unsigned mark needs something in this row that rests on the evidence. A row by kind
    // qualifies even without verdicts, because its figure itself is read from there.
    bool fromEvidence = byKind || EvidenceOfTest(evidence, row.test) || elsewhere;
    if (UnsignedEvidence(compared) && fromEvidence) marks += UNSIGNED_MARK.mark;
    return marks;
}

namespace {

// "14% slower", "3% faster", "as fast".
std::string SpeedWords(double ratio) {
    // Rounds to whole percent before choosing the words: 0.86 gives "14% slower", while 1.004
    // rounds to 0 and reads "as fast".
    long percent = std::lround(std::fabs(ratio - 1) * 100);
    if (percent == 0) return "as fast";
    return std::to_string(percent) + "% " + (ratio < 1 ? "slower" : "faster");
}

}  // namespace

std::optional<double> FigureIntervalPercent(const ComparedFile& file, int test) {
    // Keeps the -1 of a score row, and any number past the last test, from being used as an index.
    if (test < 0 || test >= NUM_TESTS) return std::nullopt;
    return RunsIntervalPercent(file.evidence.tests[test].iterations);
}

std::optional<double> RunsIntervalPercent(const std::vector<double>& iterations) {
    std::vector<double> runs = UsableRuns(iterations);
    // Counts the runs after the unusable ones are dropped: four runs of which two are zero leave
    // 2, and no interval is given.
    if (runs.size() < FEWEST_RUNS_FOR_SPREAD) return std::nullopt;
    std::optional<ConfidenceInterval> interval = MeanInterval(runs);
    if (!interval) return std::nullopt;
    return ReachPercent(*interval, (interval->low + interval->high) / 2);
}

std::string DriftText(const Comparison& comparison, size_t file) {
    // The first file would only be compared with itself, so it has no drift sentence.
    if (file == 0 || file >= comparison.drift.size()) return "";
    const MachineDrift& drift = comparison.drift[file];
    std::vector<std::string> parts;
    if (drift.processorRatio) {
        std::string words = SpeedWords(*drift.processorRatio);
        // "as fast" needs "as" after it where the other wordings need "than", hence the separate
        // branch.
        parts.push_back("processors measured " + (words == "as fast" ? "as fast as #1's" : words + " than #1's"));
    }
    if (drift.memoryRatio) {
        std::string words = SpeedWords(*drift.memoryRatio);
        parts.push_back("memory path " + (words == "as fast" ? "as fast" : words));
    }
    if (parts.empty()) return "";
    // The file's name goes before whichever part comes first, so the sentence also reads properly
    // when only the memory probe has readings.
    std::string text = FileNumber(file) + "'s " + parts[0];
    if (parts.size() > 1) text += "; its " + parts[1];
    return text + " during its runs: a test's difference counts only beyond that.";
}

std::vector<std::string> ComparisonNotes(const Comparison& comparison) {
    std::vector<std::string> notes;
    for (size_t file = 0; file < comparison.sameFileAs.size(); file++) {
        int same = comparison.sameFileAs[file];
        if (same >= 0) {
            notes.push_back(FileNumber(file) + " is the same file as " + FileNumber(static_cast<size_t>(same)) + ".");
        }
    }
    if (comparison.versionsDiffer) {
        std::string versions;
        for (size_t file = 0; file < comparison.files.size(); file++) {
            const std::string& version = comparison.files[file].results.programVersion;
            versions += (file == 0 ? "" : ", ") + FileNumber(file) + " " + (version.empty() ? "unknown" : version);
        }
        notes.push_back("The files were written by different versions of the program (" + versions +
                        "): a test may have changed between them.");
    }
    for (size_t file = 1; file < comparison.drift.size(); file++) {
        std::string drift = DriftText(comparison, file);
        if (!drift.empty()) notes.push_back(drift);
    }
    std::string backToBack = BackToBackText(comparison);
    if (!backToBack.empty()) notes.push_back(backToBack);
    return notes;
}

// Unlike the drift notes, this one may name the first file too, since back-to-back runs narrow
// what its spread tells as well.
std::string BackToBackText(const Comparison& comparison) {
    std::string files;
    for (size_t file = 0; file < comparison.files.size(); file++) {
        if (!comparison.files[file].evidence.reference.backToBack) continue;
        files += (files.empty() ? "" : ", ") + FileNumber(file);
    }
    if (files.empty()) return "";
    return files + " took" +
           " each test's runs back to back (-i): their spread holds nothing of how the machine drifts "
           "between runs; --rounds spreads them over the sequence.";
}

double RatioToReference(double reference, double figure, bool lowerIsBetter) {
    if (!UsableFigure(reference) || !UsableFigure(figure)) return NAN;
    // With a reference of 20 and a figure of 25 this gives 1.25 where higher is better and 0.8
    // where lower is better.
    return lowerIsBetter ? reference / figure : figure / reference;
}

// Averages logarithms, so 2 and 0.5 balance to 1 and a long product cannot overflow. Skipped
// ratios do not enter the count either, and a count of 0 gives NaN instead of a division by zero.
double GeometricMean(const std::vector<double>& ratios) {
    double logSum = 0;
    int count = 0;
    for (double ratio : ratios) {
        if (!UsableFigure(ratio)) continue;
        logSum += std::log(ratio);
        count++;
    }
    return count == 0 ? NAN : std::exp(logSum / count);
}

double ShownRatio(const ComparisonRow& row, size_t file) {
    // Score rows and rows by kind have no noise entries, and the first file's entry is Unknown, so
    // all of these fall back to the plain ratio.
    if (file < row.noise.size() && row.noise[file].spread != RatioNoise::Unknown)
        return row.noise[file].samples.shift.ratio;
    return row.ratios[file];
}

std::vector<double> UsableRuns(const std::vector<double>& iterations) {
    std::vector<double> runs;
    for (double figure : iterations) {
        if (UsableFigure(figure)) runs.push_back(figure);
    }
    return runs;
}

std::optional<double> ReferenceRatio(const std::optional<double>& first, const std::optional<double>& file) {
    if (!first || !file || *first <= 0 || *file <= 0) return std::nullopt;
    // A higher probe reading means a faster machine: 43 against 50 gives 0.86, which SpeedWords
    // calls 14% slower.
    return *file / *first;
}

// Needs at least one file. The first entry compares the first file with itself; it keeps the
// indexes aligned, and DriftText and the JSON pass over it.
std::vector<MachineDrift> DriftOf(const std::vector<ComparedFile>& files) {
    std::vector<MachineDrift> drift;
    const MachineReference& first = files[0].evidence.reference;
    for (const ComparedFile& file : files) {
        const MachineReference& reference = file.evidence.reference;
        drift.push_back({ReferenceRatio(first.processorMops, reference.processorMops),
                         ReferenceRatio(first.memoryReadMBps, reference.memoryReadMBps)});
    }
    return drift;
}

Comparison CompareFiles(const std::vector<ComparedFile>& files) {
    Comparison comparison;
    comparison.files = files;
    // The helpers below read files[0], so an empty list must leave here.
    if (files.empty()) return comparison;
    comparison.drift = DriftOf(files);
    for (const TestGroupDescriptor& group : TEST_GROUPS) {
        comparison.rows.push_back(TreskRow(group, files));
        // Taken after the score row is added and before the tests, so the means cover the tests
        // alone. The loops below run to the end of the rows, which works only while the next group
        // has not been added.
        size_t firstTestRow = comparison.rows.size();
        for (int test = group.firstTest; test <= group.lastTest; test++) {
            comparison.rows.push_back(TestRow(test, group.number, files, comparison.drift));
        }
        for (size_t file = 0; file < files.size(); file++) {
            std::vector<double> ratios;
            for (size_t row = firstTestRow; row < comparison.rows.size(); row++) {
                ratios.push_back(comparison.rows[row].ratios[file]);
            }
            comparison.geometricMeans[group.number].push_back(GeometricMean(ratios));
            comparison.groupEstimates[group.number].push_back(
                file == 0 ? GroupEstimate() : GroupEstimateOf(comparison.rows, firstTestRow, file));
        }
    }
    comparison.kindRows = KindRows(files);
    comparison.sameFileAs = SameFiles(files);
    comparison.versionsDiffer = VersionsDiffer(files);
    comparison.spreadShown =
        std::any_of(files.begin(), files.end(), [](const ComparedFile& file) { return file.evidenceSought; });
    return comparison;
}

// The order of the paths decides the reference: the first one becomes it. On failure `files` keeps
// those read before the bad one; warnings are appended to what the caller already had.
bool LoadComparedFiles(const std::vector<std::string>& paths, std::vector<ComparedFile>& files, std::string& error,
                       std::vector<std::string>& warnings) {
    files.clear();
    for (const std::string& path : paths) {
        ComparedFile file;
        file.evidenceSought = true;
        if (!ReadResultsFile(path, file.results, error)) return false;
        file.identity = IdentityOf(path);
        std::string sidecarError;
        // Unusable evidence costs only the spread and marks of this file, whereas an unreadable
        // results file ends the loading.
        if (!ReadEvidenceSidecar(path, file.evidence, sidecarError)) {
            warnings.push_back("evidence left out: " + sidecarError);
            file.evidenceLeftOut = sidecarError;
        }
        files.push_back(file);
    }
    return true;
}

std::string ProcessorModel(const MachineDescription& machine) {
    std::string name = machine.processor;
    const std::string prefix = "ARM ";
    if (name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
    std::string suffix =
        " " + std::to_string(machine.numCores) + " Core " + std::to_string(machine.cpuFrequency) + " MHz";
    // The suffix is built from the machine's own fields and cut only on an exact match at the end:
    // with 8 cores and 2400 MHz, "ARM Model 8 Core 2400 MHz" becomes "Model". The size test comes
    // first because the unsigned subtraction would wrap on a shorter name.
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.erase(name.size() - suffix.size());
    }
    return name;
}
