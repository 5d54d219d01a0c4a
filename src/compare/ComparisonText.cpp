/*
 * Turns a comparison into the aligned text table and supplies the number, interval and note
 * wording it is built from. ComparisonTable first has LayoutFor measure the column widths from the
 * same text functions that later print the cells, then joins header, rows, geometric means, rows
 * by kind and notes, each line put together by Cell and Line. The comparison and the finished
 * Layout are only read after that, so a change to a cell's text must go through the function that
 * both measuring and printing call. File 0 is the base: it has figures but neither ratio nor bar.
 */
#include "compare/ComparisonText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/TextCheck.h"
#include "results/TestCatalog.h"

namespace {

// Nine characters hold both a plain figure of nine digits and the longest scientific form of a
// positive double, such as "1.00e+308".
const int FIGURE_WIDTH = 9;
const int MARKS_WIDTH = 3;
const int RATIO_WIDTH = 7;
const int MIN_COLUMN_WIDTH = 22;  // room for the machine description above the figures
// A bar that would get fewer characters than this is dropped altogether, since so few could hardly
// show a difference.
const int MIN_BAR_WIDTH = 4;
const int MAX_BAR_WIDTH = 24;
// Indexed by the number of eighths left over after the full blocks; entry 0 is empty so that a bar
// of whole blocks gets nothing appended.
const char* const PARTIAL_BLOCKS[8] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
const char* const FULL_BLOCK = "█";

// Characters on screen: UTF-8 continuation bytes take no column (the bars'
// block characters are three bytes each).
size_t DisplayWidth(const std::string& text) {
    // A byte of the form 10xxxxxx adds nothing and any other byte adds one, so "≈" (E2 89 88)
    // counts 1 although size() says 3. Each code point counts as one column, whatever its glyph.
    size_t width = 0;
    for (unsigned char c : text) width += (c & 0xC0) != 0x80;
    return width;
}

// The first `width` characters, cut between whole characters.
std::string FirstCharacters(const std::string& text, size_t width) {
    // Counts only the bytes that start a character. The cut falls at the start of character number
    // `width`, counted from 0, so the continuation bytes of the last character kept stay with it.
    size_t taken = 0;
    for (size_t at = 0; at < text.size(); at++) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (taken++ == width) return text.substr(0, at);
    }
    return text;
}

// Pads by columns on screen, not bytes, with the spaces in front when `right` is set. Text already
// as wide as the column comes back whole: a long figure pushes the line out rather than losing
// digits.
std::string Padded(const std::string& text, size_t width, bool right) {
    size_t shown = DisplayWidth(text);
    if (shown >= width) return text;
    std::string padding(width - shown, ' ');
    return right ? padding + text : text + padding;
}

// Cuts to the width with "..." counted in it: 30 characters in a column of 22 become the first 19
// and three dots. With a width of 3 or less there is no room for the dots and the text is just
// cut.
std::string Fitted(const std::string& text, size_t width) {
    if (DisplayWidth(text) <= width) return text;
    return width > 3 ? FirstCharacters(text, width - 3) + "..." : FirstCharacters(text, width);
}

// The first line of a file's column: its number, its checksum status and
// what became of its evidence where that needs saying.
std::string StatusLine(size_t file, const ComparedFile& f) {
    std::string line = "#" + std::to_string(file + 1) + " " + ChecksumStatusText(f.results.checksum);
    // Only short remarks go here, because LayoutFor widens the column to this whole line; Notes
    // gives the reason the evidence was left out.
    if (UnsignedEvidence(f)) line += ", evidence unsigned";
    if (!f.evidenceLeftOut.empty()) line += ", evidence left out";
    return line;
}

// Each file's column: its header texts and the layout of its figures.
struct Layout {
    size_t labelWidth = 0;
    size_t ratioWidth = RATIO_WIDTH;  // wider where intervals or marks are shown
    int barWidth = 0;
    double barScale = 1;  // the ratio a full bar stands for
    std::vector<size_t> columnWidths;
};

// The width of a cell without its bar: 9 + 1 + 3 = 13 for the first file, and 20 for a later one
// with the smallest ratio width of 7.
size_t FigurePartWidth(size_t file, size_t ratioWidth) {
    return FIGURE_WIDTH + 1 + MARKS_WIDTH + (file > 0 ? ratioWidth : 0);
}

// Piped or not: "≈" is what a ratio within the noise is called.
const char* WithinNoise(const TableStyle&) { return WITHIN_NOISE_MARK; }

// A later file's ratio of a test row as the table shows it.
std::string RowRatioText(const Comparison& comparison, const ComparisonRow& row, size_t file, const TableStyle& style) {
    // A row may carry no noise entries even where the spread is shown, and then gets the plain
    // ratio. Otherwise noise is indexed by file, like ratios.
    if (!comparison.spreadShown || row.noise.empty()) return RatioText(row.ratios[file]);
    const RunsComparison& noise = row.noise[file];
    return SpreadRatioText(row.ratios[file], noise.spread, noise.samples.shift, WithinNoise(style));
}

// The group's counterpart of RowRatioText: the plain geometric mean, or the mean with its spread
// where that is shown.
std::string MeanRatioText(const Comparison& comparison, int group, size_t file, const TableStyle& style) {
    double mean = comparison.geometricMeans[group][file];
    if (!comparison.spreadShown) return RatioText(mean);
    const GroupEstimate& estimate = comparison.groupEstimates[group][file];
    return SpreadRatioText(mean, estimate.spread, estimate.mean, WithinNoise(style));
}

// Keeps the bar in step with the printed number, which is the estimate's ratio when the difference
// is significant and the geometric mean when the spread is unknown. groupEstimates is read even
// where the spread is not shown, so it needs an entry for each file in that case too.
double MeanBarRatio(const Comparison& comparison, int group, size_t file) {
    const GroupEstimate& estimate = comparison.groupEstimates[group][file];
    return estimate.spread == RatioNoise::Unknown ? comparison.geometricMeans[group][file] : estimate.mean.ratio;
}

// The widest ratio text of any later file, with the space before it.
size_t RatioWidth(const Comparison& comparison, const TableStyle& style) {
    // Starts from the fixed width and only grows: "1.23 [1.20-1.26]" is 16 characters, which with
    // its space makes the column 17 wide. Rows by kind are not measured, as they print plain
    // ratios.
    size_t width = RATIO_WIDTH;
    for (size_t file = 1; file < comparison.files.size(); file++) {
        for (const ComparisonRow& row : comparison.rows)
            width = std::max(width, 1 + DisplayWidth(RowRatioText(comparison, row, file, style)));
        for (int group = 0; group < NUM_TEST_GROUPS; group++)
            width = std::max(width, 1 + DisplayWidth(MeanRatioText(comparison, group, file, style)));
    }
    return width;
}

// A row with a negative test number keeps its label as it is; the others are indented by two and
// followed by their unit. LayoutFor measures this same text for the label column.
std::string RowLabel(const ComparisonRow& row) {
    if (row.test < 0) return row.label;
    return "  " + row.label + " (" + row.unit + ")";
}

std::string GeometricMeanLabel(int group) { return std::string("  ") + TEST_GROUPS[group].name; }

double LargestRatio(const Comparison& comparison) {
    // Starting at 1 keeps bars honest when every ratio is below 1: a ratio of 0.5 then fills half
    // the bar instead of all of it.
    double largest = 1;
    // Rows by kind and the group means share one scale with the test rows, so bar lengths can be
    // compared across the sections of the table.
    for (const std::vector<ComparisonRow>* rows : {&comparison.rows, &comparison.kindRows}) {
        for (const ComparisonRow& row : *rows) {
            for (size_t file = 0; file < row.ratios.size(); file++) {
                double ratio = ShownRatio(row, file);
                // Missing ratios and infinities are passed over; an infinite scale would shrink
                // every other bar to nothing.
                if (std::isfinite(ratio)) largest = std::max(largest, ratio);
            }
        }
    }
    for (int group = 0; group < NUM_TEST_GROUPS; group++) {
        for (size_t file = 0; file < comparison.geometricMeans[group].size(); file++) {
            double mean = MeanBarRatio(comparison, group, file);
            if (std::isfinite(mean)) largest = std::max(largest, mean);
        }
    }
    return largest;
}

// Works in a fixed order: ratio width, label width, columns without bars, then bars from whatever
// width is left. The later steps depend on `used`, which must already hold the label and each
// column with its two-space gap.
Layout LayoutFor(const Comparison& comparison, const TableStyle& style) {
    Layout layout;
    layout.ratioWidth = RatioWidth(comparison, style);
    for (const ComparisonRow& row : comparison.rows)
        layout.labelWidth = std::max(layout.labelWidth, DisplayWidth(RowLabel(row)));
    size_t used = layout.labelWidth;
    for (size_t file = 0; file < comparison.files.size(); file++) {
        // The status line is never cut: it says what the column can be trusted for.
        size_t width = std::max<size_t>(MIN_COLUMN_WIDTH, FigurePartWidth(file, layout.ratioWidth));
        layout.columnWidths.push_back(std::max(width, DisplayWidth(StatusLine(file, comparison.files[file]))));
        used += 2 + layout.columnWidths.back();
    }
    // Needs at least one file, as the subtraction would wrap around with none; ComparisonTable
    // returns before calling this for an empty comparison.
    size_t ratioColumns = comparison.files.size() - 1;
    // The test against `used` also guards the unsigned subtraction below. Without room, or with a
    // single file, barWidth stays 0 and the table has no bars.
    if (style.bars && ratioColumns > 0 && static_cast<size_t>(style.width) > used) {
        // The 1 taken off is the space before each bar. With a width of 120, 102 columns used and
        // two later files, each gets 18 / 2 - 1 = 8 characters.
        int share = static_cast<int>((style.width - used) / ratioColumns) - 1;
        layout.barWidth = std::min(share, MAX_BAR_WIDTH);
        if (layout.barWidth < MIN_BAR_WIDTH) layout.barWidth = 0;
    }
    // Only later files have bars. A column already wider than its figures, through the minimum or
    // its status line, lets the bar use that slack: with a bar of 8, a column of 22 grows to 20 +
    // 1 + 8 = 29, not to 31.
    if (layout.barWidth > 0) {
        for (size_t file = 1; file < layout.columnWidths.size(); file++) {
            layout.columnWidths[file] =
                std::max(layout.columnWidths[file], FigurePartWidth(file, layout.ratioWidth) + 1 + layout.barWidth);
        }
    }
    layout.barScale = LargestRatio(comparison);
    return layout;
}

std::string Bar(double ratio, const Layout& layout) {
    if (layout.barWidth == 0) return "";
    // Rounds to eighths of a character: a ratio of 1.5 on a scale of 2 with a bar width of 10
    // gives 0.75 * 80 = 60 eighths, seven full blocks and a half one. A ratio that is not finite
    // gives an empty bar, and must not reach lround, whose result would then be unspecified.
    int eighths =
        std::isfinite(ratio) ? static_cast<int>(std::lround(ratio / layout.barScale * layout.barWidth * 8)) : 0;
    return " " + BarText(eighths);
}

// One cell of a file's column: figure, marks and, after the first file, the
// ratio as shown and the bar of `ratio`.
std::string Cell(size_t file, const std::string& figure, const std::string& marks, const std::string& ratioText,
                 double ratio, const Layout& layout) {
    std::string cell = Padded(figure, FIGURE_WIDTH, true) + " " + Padded(marks, MARKS_WIDTH, false);
    // The ratio text and the bar are separate inputs because the text may be "≈" or carry an
    // interval while the bar still needs a number.
    if (file > 0) cell += Padded(ratioText, layout.ratioWidth, true) + Bar(ratio, layout);
    return cell;
}

// For rows without a spread: the text is simply the ratio written out.
std::string Cell(size_t file, const std::string& figure, const std::string& marks, double ratio, const Layout& layout) {
    return Cell(file, figure, marks, RatioText(ratio), ratio, layout);
}

// Joins label and cells with two spaces between columns. Without cells it writes the label alone,
// which is how the section headings are made.
std::string Line(const std::string& label, const std::vector<std::string>& cells, const Layout& layout) {
    std::string line = Padded(label, layout.labelWidth, false);
    for (size_t file = 0; file < cells.size(); file++) {
        bool last = file + 1 == cells.size();
        // The last cell is not padded, and the spaces trimmed below include those of empty marks
        // and ratios, so no line ends in blanks.
        line += "  " + (last ? cells[file] : Padded(cells[file], layout.columnWidths[file], false));
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line + "\n";
}

std::string MachineCores(const MachineDescription& machine) {
    return CountText(machine.numCores) + " cores, " + CountText(machine.cpuFrequency) + " MHz";
}

// The processor kinds the file's evidence names, as a terminal may show them.
std::string KindsOf(const ComparedFile& file) { return CleanedText(file.evidence.processorKinds); }

bool AnyKindsKnown(const Comparison& comparison) {
    return std::any_of(comparison.files.begin(), comparison.files.end(),
                       [](const ComparedFile& file) { return !file.evidence.processorKinds.empty(); });
}

std::string Header(const Comparison& comparison, const Layout& layout) {
    using Describe = std::string (*)(size_t, const ComparedFile&);
    // Each entry becomes one header line across all files. The lambdas capture nothing, which is
    // what lets them convert to the plain function pointer type beside StatusLine.
    const Describe lines[] = {
        StatusLine,
        [](size_t, const ComparedFile& f) { return ProcessorModel(f.results.machine); },
        [](size_t, const ComparedFile& f) { return MachineCores(f.results.machine); },
        [](size_t, const ComparedFile& f) { return f.results.machine.os; },
        [](size_t, const ComparedFile& f) { return TimeStampText(f.results.timeStamp); },
    };
    std::string header;
    for (Describe describe : lines) {
        std::vector<std::string> cells;
        for (size_t file = 0; file < comparison.files.size(); file++) {
            // What the files say is shown, never acted on; cut only once it is safe to cut.
            cells.push_back(Fitted(VisibleText(describe(file, comparison.files[file])), layout.columnWidths[file]));
        }
        header += Line("", cells, layout);
    }
    // The line of processor kinds appears as soon as one file names them; files that do not name
    // them get an empty cell, keeping the columns in place.
    if (AnyKindsKnown(comparison)) {
        std::vector<std::string> cells;
        for (size_t file = 0; file < comparison.files.size(); file++) {
            cells.push_back(Fitted(KindsOf(comparison.files[file]), layout.columnWidths[file]));
        }
        header += Line("", cells, layout);
    }
    // The captions repeat the layout of Cell: the figure right-aligned, blanks for the gap and the
    // marks, then the ratio for later files. A change to Cell's layout has to be made here as
    // well.
    std::vector<std::string> captions;
    for (size_t file = 0; file < comparison.files.size(); file++) {
        std::string caption = Padded("figure", FIGURE_WIDTH, true) + std::string(1 + MARKS_WIDTH, ' ');
        if (file > 0) caption += Padded("ratio", layout.ratioWidth, true);
        captions.push_back(caption);
    }
    return header + Line("", captions, layout);
}

std::string Rows(const Comparison& comparison, const Layout& layout, const TableStyle& style) {
    std::string rows;
    for (const ComparisonRow& row : comparison.rows) {
        std::vector<std::string> cells;
        for (size_t file = 0; file < row.figures.size(); file++) {
            // The bar gets ShownRatio, the same value LargestRatio scans for the scale, so no bar
            // of a test row outgrows its width.
            cells.push_back(Cell(file, FigureText(row.figures[file]), FigureMarks(comparison, row, file),
                                 file > 0 ? RowRatioText(comparison, row, file, style) : "", ShownRatio(row, file),
                                 layout));
        }
        rows += Line(RowLabel(row), cells, layout);
    }
    return rows;
}

// The processor tests run on one kind alone, kind by kind, each figure with
// its run's marks.
std::string KindRowsText(const Comparison& comparison, const Layout& layout) {
    if (comparison.kindRows.empty()) return "";
    std::string text = Line("By kind (each processor test on one kind alone)", {}, layout);
    // A heading is written whenever the kind differs from the row before, so kindRows must be
    // grouped by kind or headings repeat. Starting at 0 gives the first row its heading as long as
    // its kind is not 0.
    int kind = 0;
    for (const ComparisonRow& row : comparison.kindRows) {
        if (row.kind != kind) {
            kind = row.kind;
            text += Line("Kind " + std::to_string(kind), {}, layout);
        }
        std::vector<std::string> cells;
        for (size_t file = 0; file < row.figures.size(); file++) {
            cells.push_back(Cell(file, FigureText(row.figures[file]), FigureMarks(comparison, row, file),
                                 row.ratios[file], layout));
        }
        text += Line(RowLabel(row), cells, layout);
    }
    return text;
}

// Each file's processor kinds in full, and its kinds by number where it has
// runs by kind.
std::string KindNotes(const Comparison& comparison) {
    std::string notes;
    for (size_t file = 0; file < comparison.files.size(); file++) {
        const EvidenceSidecar& evidence = comparison.files[file].evidence;
        if (evidence.processorKinds.empty()) continue;
        notes += "#" + std::to_string(file + 1) + " processors: " + KindsOf(comparison.files[file]);
        // The numbers used in the "Kind N" headings are explained only where the table has such
        // rows.
        if (!comparison.kindRows.empty()) {
            for (const KindResults& kind : evidence.perKind) {
                notes += "; kind " + std::to_string(kind.kind) + " cpu" + CleanedText(kind.cpus) + " (" +
                         CleanedText(kind.kindName) + ")";
            }
        }
        notes += "\n";
    }
    return notes;
}

std::string GeometricMeans(const Comparison& comparison, const Layout& layout, const TableStyle& style) {
    std::string text = Line("Geometric mean of the ratios", {}, layout);
    for (int group = 0; group < NUM_TEST_GROUPS; group++) {
        std::vector<std::string> cells;
        for (size_t file = 0; file < comparison.files.size(); file++) {
            // Figure and marks are blank but still padded, which puts the means under the ratio
            // column of the rows above. For the first file Cell ignores the ratio it is given.
            cells.push_back(Cell(file, "", "", file > 0 ? MeanRatioText(comparison, group, file, style) : "",
                                 MeanBarRatio(comparison, group, file), layout));
        }
        text += Line(GeometricMeanLabel(group), cells, layout);
    }
    return text;
}

std::string Notes(const Comparison& comparison, const TableStyle& style) {
    std::string notes = "Ratios are to #1; above 1 is better for every test (for latency the shorter time).\n";
    // The legend explains intervals and "≈", so it is left out when no test row has a known
    // spread.
    if (AnySpreadKnown(comparison)) notes += SpreadLegend(WithinNoise(style)) + "\n";
    std::string runsNote = RunsNote(comparison);
    if (!runsNote.empty()) notes += runsNote + "\n";
    // Both flags are gathered while the files are listed and decide afterwards whether the marks
    // are explained, and whether the unsigned mark is among them.
    bool anyEvidence = false;
    bool anyUnsigned = false;
    for (size_t file = 0; file < comparison.files.size(); file++) {
        const ComparedFile& f = comparison.files[file];
        notes += "#" + std::to_string(file + 1) + " " + VisibleText(f.results.path);
        if (f.results.checksum == ChecksumStatus::Mismatch)
            notes += "  (checksum MISMATCH: changed since it was saved)";
        if (UnsignedEvidence(f)) notes += "  (evidence unsigned: nothing but its figures ties it to this file)";
        if (!f.evidenceLeftOut.empty()) notes += "  (evidence left out: " + VisibleText(f.evidenceLeftOut) + ")";
        notes += "\n";
        anyEvidence = anyEvidence || f.evidence.present;
        anyUnsigned = anyUnsigned || UnsignedEvidence(f);
    }
    // A version is the file's own text.
    for (const std::string& note : ComparisonNotes(comparison)) notes += "Note: " + VisibleText(note) + "\n";
    if (anyEvidence) {
        notes += "Marks from the evidence files:";
        for (const VerdictRow& row : VerdictRows()) {
            // A verdict with an empty mark never shows in the table and so has nothing to explain.
            if (*row.mark != '\0') notes += std::string(" ") + row.mark + " " + row.name;
        }
        notes += std::string(", ") + PLACEMENT_MARK.mark + " " + PLACEMENT_MARK.verdict;
        if (anyUnsigned) notes += std::string(", ") + UNSIGNED_MARK.mark + " " + UNSIGNED_MARK.verdict;
        notes += "\n";
    }
    return notes + KindNotes(comparison);
}

}  // namespace

namespace {

// Beyond this a figure or ratio is written in scientific notation: a crafted
// file's 1e308 is not a column of hundreds of digits.
const double LARGEST_PLAIN_FIGURE = 1e9;

}  // namespace

std::string FigureText(double figure) {
    // No run gives a figure near this: a crafted one still fits its column.
    if (std::isnan(figure)) return "n/a";
    // Comes after the test for NaN, which compares false with everything and would otherwise fall
    // through to the number formats. Zero and negative figures both count as no result.
    if (figure <= 0) return "-";
    char buffer[64];
    // 42.5 stays "42.5", 1234.6 becomes "1235" and 2e9 becomes "2.00e+09". Infinity fails both
    // comparisons and is printed by the last format as "inf".
    const char* format = figure < 100 ? "%.1lf" : figure < LARGEST_PLAIN_FIGURE ? "%0.lf" : "%.2e";
    std::snprintf(buffer, sizeof buffer, format, figure);
    return buffer;
}

// A const at namespace scope is private to its source file unless declared extern; the
// declarations in the header included above are what make these three usable elsewhere.
const char SPREAD_UNKNOWN_MARK[] = "[?]";
const char SPREAD_UNKNOWN_TEXT[] = "spread unknown";
const char WITHIN_NOISE_MARK[] = "≈";

namespace {

// Enough decimals (two to four) that the interval's bounds differ.
int IntervalDecimals(const RatioEstimate& estimate) {
    const int MOST_DECIMALS = 4;
    int decimals = 2;
    // For 1.116 and 1.124 two decimals give "1.12" twice, so three are used. An unbounded high
    // side already differs from the low one and keeps two; bounds that are equal stop at four.
    while (decimals < MOST_DECIMALS && std::isfinite(estimate.high) &&
           DecimalText(estimate.low, decimals) == DecimalText(estimate.high, decimals)) {
        decimals++;
    }
    return decimals;
}

}  // namespace

std::string DecimalText(double value, int decimals) {
    if (!std::isfinite(value)) return "";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

std::string IntervalText(const RatioEstimate& estimate, const char* dash) {
    // Both bounds use the same number of decimals, and EstimateText asks for that number again so
    // that the ratio matches its interval.
    int decimals = IntervalDecimals(estimate);
    auto bound = [decimals](double value) {
        return std::isfinite(value) ? DecimalText(value, decimals) : std::string("inf");
    };
    return "[" + bound(estimate.low) + dash + bound(estimate.high) + "]";
}

std::string EstimateText(const RatioEstimate& estimate, const char* dash) {
    return DecimalText(estimate.ratio, IntervalDecimals(estimate)) + " " + IntervalText(estimate, dash);
}

std::string SpreadRatioText(double ratio, RatioNoise spread, const RatioEstimate& estimate, const char* withinNoise) {
    if (!std::isfinite(ratio)) return "";
    switch (spread) {
    case RatioNoise::Unknown:
        return RatioText(ratio) + " " + SPREAD_UNKNOWN_MARK;
    case RatioNoise::WithinNoise:
        return withinNoise;
    case RatioNoise::Significant:
        return EstimateText(estimate);
    }
    return "";
}

namespace {

// Every later file's cell of every test row.
bool AnyTestCell(const Comparison& comparison,
                 bool (*holds)(const RunsComparison& first, const RunsComparison& cell, double ratio)) {
    // Stops at the first cell that satisfies `holds`. Rows without noise entries are passed over,
    // since the inner loop starts at 1. `holds` is a plain function pointer, so a test passed in
    // cannot capture anything.
    for (const ComparisonRow& row : comparison.rows) {
        for (size_t file = 1; file < row.noise.size(); file++) {
            if (holds(row.noise[0], row.noise[file], row.ratios[file])) return true;
        }
    }
    return false;
}

// Two significant digits rather than fixed decimals, so small probabilities do not turn into zero:
// 0.02857 gives "0.029" and 0.05 stays "0.05".
std::string SmallP(double p) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2g", p);
    return buffer;
}

std::string Against(size_t runs) { return std::to_string(runs) + " against " + std::to_string(runs); }

}  // namespace

bool AnySpreadKnown(const Comparison& comparison) {
    return comparison.spreadShown && AnyTestCell(comparison, [](const RunsComparison&, const RunsComparison& cell,
                                                                double) { return cell.spread != RatioNoise::Unknown; });
}

bool AnySpreadUnknown(const Comparison& comparison) {
    return comparison.spreadShown &&
           AnyTestCell(comparison, [](const RunsComparison&, const RunsComparison& cell, double ratio) {
               // A cell without a ratio prints nothing, not even "[?]", so it must not call up an
               // explanation of that mark.
               return cell.spread == RatioNoise::Unknown && std::isfinite(ratio);
           });
}

namespace {

// Whether some shown ratio's spread is unknown for this reason.
bool AnySpreadUnknownFor(const Comparison& comparison, SpreadUnknown why) {
    if (!comparison.spreadShown) return false;
    // Repeats the loop of AnyTestCell because the reason looked for would have to be captured,
    // which a function pointer does not allow.
    for (const ComparisonRow& row : comparison.rows) {
        for (size_t file = 1; file < row.noise.size(); file++) {
            const RunsComparison& cell = row.noise[file];
            if (cell.spread == RatioNoise::Unknown && std::isfinite(row.ratios[file]) && cell.unknown == why)
                return true;
        }
    }
    return false;
}

// What an unknown spread means, by the reasons the comparison shows.
std::string UnknownSpreadText(const Comparison& comparison) {
    struct Reason {
        SpreadUnknown why;
        std::string text;
    };
    // Each reason an unknown spread can have needs an entry here; one that is missing would leave
    // nothing after the colon in the note.
    const Reason reasons[] = {
        {SpreadUnknown::FewRuns,
         "a file without evidence, or with fewer than " + std::to_string(FEWEST_RUNS_FOR_SPREAD) + " runs of the test"},
        {SpreadUnknown::ManyRuns, "a file with more than " + std::to_string(MAX_TEST_ITERATIONS) +
                                      " runs of the test, more than a run of the program makes"},
        {SpreadUnknown::Other, "runs that cannot be compared"},
    };
    std::string text;
    for (const Reason& reason : reasons) {
        if (AnySpreadUnknownFor(comparison, reason.why)) text += (text.empty() ? "" : "; or ") + reason.text;
    }
    // Ends in a space so that RunsNote can go straight on with its next sentence; where none
    // follows, RunsNote trims it.
    return std::string(SPREAD_UNKNOWN_MARK) + " " + SPREAD_UNKNOWN_TEXT + ": " + text + ". ";
}

}  // namespace

bool AnyTooFewRuns(const Comparison& comparison) {
    return comparison.spreadShown &&
           AnyTestCell(comparison, [](const RunsComparison& first, const RunsComparison& cell, double) {
               // Judges each pair of run counts by the smallest p it could ever give. Three runs
               // against three have 20 possible orders, so a two-sided exact p is at least 2 / 20
               // = 0.1 and cannot get below a level of 0.05.
               return cell.spread != RatioNoise::Unknown && SmallestExactP(first.runs, cell.runs) >= SIGNIFICANCE_LEVEL;
           });
}

std::string SpreadLegend(const char* withinNoise) {
    return "A ratio with an interval is the Hodges-Lehmann ratio of the runs with its exact " +
           SmallP(100 * DEFAULT_CONFIDENCE) + "% interval (a group's mean carries its tests' intervals); " +
           withinNoise + " within the noise (Mann-Whitney p >= " + SmallP(SIGNIFICANCE_LEVEL) +
           ", or the interval holds 1).";
}

// Two separate conditions lead to a note: a shown ratio of unknown spread, which needs its mark
// explained, and runs too few for any difference to show. With neither the note is empty; with
// both, the explanation comes first.
std::string RunsNote(const Comparison& comparison) {
    bool unknown = AnySpreadUnknown(comparison);
    if (!unknown && !AnyTooFewRuns(comparison)) return "";
    std::string note = unknown ? UnknownSpreadText(comparison) : "";
    // What it takes to tell a difference matters only where runs were too few.
    bool fewRuns = AnyTooFewRuns(comparison) || AnySpreadUnknownFor(comparison, SpreadUnknown::FewRuns);
    size_t detectable = SmallestDetectableSize();
    // Below 2 there is no smaller size of at least one run to contrast with in the sentence that
    // follows. Without too few runs the advice would not apply, and only the explanation of the
    // mark remains.
    if (detectable < 2 || !fewRuns) {
        while (!note.empty() && note.back() == ' ') note.pop_back();
        return note;
    }
    std::string alpha = SmallP(SIGNIFICANCE_LEVEL);
    // At a level of 0.05, four runs against four are the first equal sizes to reach it, with 2 /
    // 70 = 0.029, so the sentence contrasts 3 against 3 with 4 against 4.
    size_t fewer = detectable - 1;
    note += "With " + std::to_string(fewer) + " runs against " + std::to_string(fewer) +
            " no difference can reach p < " + alpha + " in an exact U test (its smallest p is " +
            SmallP(SmallestExactP(fewer, fewer)) + "); " + Against(detectable);
    long overlap = MostPairsOutOfOrder(detectable, detectable);
    note += overlap <= 0 ? " reach it only when the runs do not overlap at all"
                         : " reach it with up to " + std::to_string(overlap) + " pairs out of order";
    note += " (" + SmallP(SmallestExactP(detectable, detectable)) + ")";
    // The advice goes past the bare minimum to the first size that tolerates at least one pair out
    // of order, or to the largest size the exact test covers. At 0.05 four against four tolerate
    // none (one pair gives 4 / 70 = 0.057), so five are suggested.
    size_t suggested = detectable;
    while (suggested < MAX_EXACT_SAMPLE_SIZE && MostPairsOutOfOrder(suggested, suggested) < 1) suggested++;
    // When the smallest detectable size already tolerates overlap, the sentence above has said so
    // and nothing is added.
    if (suggested != detectable) {
        note += ", " + Against(suggested) + " also with " + std::to_string(MostPairsOutOfOrder(suggested, suggested)) +
                " pairs out of order";
    }
    return note + ": run with -i " + std::to_string(suggested) + " or more.";
}

std::string CountText(long count) { return count < 0 ? "?" : std::to_string(count); }

std::string RatioText(double ratio) {
    if (!std::isfinite(ratio)) return "";
    char buffer[64];
    // Ratios from 1e9 on switch to scientific notation, which keeps RatioWidth from stretching
    // every column for one huge value.
    std::snprintf(buffer, sizeof buffer, ratio < LARGEST_PLAIN_FIGURE ? "%.2f" : "%.2e", ratio);
    return buffer;
}

std::string BarText(int eighths) {
    std::string bar;
    // Takes a count of zero or more, since the remainder is used as an index: 60 gives seven full
    // blocks and entry 4, the half block.
    for (int full = 0; full < eighths / 8; full++) bar += FULL_BLOCK;
    return bar + PARTIAL_BLOCKS[eighths % 8];
}

std::string ComparisonTable(const Comparison& comparison, const TableStyle& style) {
    // Not just a shortcut: LayoutFor relies on there being a first file.
    if (comparison.files.empty()) return "";
    Layout layout = LayoutFor(comparison, style);
    return Header(comparison, layout) + Rows(comparison, layout, style) + GeometricMeans(comparison, layout, style) +
           KindRowsText(comparison, layout) + "\n" + Notes(comparison, style);
}
