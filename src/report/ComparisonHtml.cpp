/*
 * Renders a finished comparison as HTML table rows and as the JSON its charts are drawn from. The
 * first file is the reference, so the tables give it a figure but no ratio cell, and each later
 * file gets both. When the comparison shows spread, test and group mean ratios carry their noise
 * verdict, and the group charts also get intervals and single runs. The canvases and the chart
 * JSON are built separately and meet only through the chart ids.
 */
#include "report/ComparisonHtml.h"

#include <cmath>
#include <cstdio>

#include "compare/ComparisonText.h"
#include "html/Charts.h"
#include "html/Elements.h"
#include "html/Escape.h"
#include "html/ScriptJson.h"
#include "results/TestCatalog.h"

namespace {

using nlohmann::json;

// ComparisonCanvases and ComparisonCharts both use these ids, so a chart finds its canvas only
// while they agree.
const char TRESK_CHART_ID[] = "chart-tresk";
// Indexed by a group's number, so the order here has to follow those numbers.
const char* const GROUP_CHART_IDS[NUM_TEST_GROUPS] = {"chart-cpu", "chart-memory"};

// The leading space is part of the result, so a figure without marks gets no trailing blank.
std::string MarksSpan(const std::string& marks) {
    return marks.empty() ? "" : " <span class=\"marks\">" + HtmlEscape(marks) + "</span>";
}

std::string RatioCell(double ratio) { return Cell(RatioText(ratio), "ratio"); }

const char EN_DASH[] = "–";

// Two significant digits: 0.0312 reads "0.031" and 0.0000123 reads "1.2e-05".
std::string PText(double p) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2g", p);
    return buffer;
}

std::string ConfidenceText() { return PText(100 * DEFAULT_CONFIDENCE) + "%"; }

// A later file's ratio where the spread is shown: the ratio with "[?]"
// when it is unknown, "≈" within the noise (its p and interval in the
// title), the estimate with its interval when significant. `p` is negative
// for a group's mean, which has none.
std::string SpreadCell(double ratio, RatioNoise spread, const RatioEstimate& estimate, double p, bool withinDrift) {
    // Without a finite ratio there is nothing to judge, so the spread is ignored and the cell
    // stays plain.
    if (!std::isfinite(ratio)) return RatioCell(ratio);
    // A negative p leaves the p text out of both titles, while a p of 0 is still printed.
    std::string pText = p >= 0 ? "p " + PText(p) + ", " : "";
    switch (spread) {
    case RatioNoise::Unknown:
        return "<td class=\"ratio\">" + HtmlEscape(RatioText(ratio)) + " <span class=\"spread\" title=\"" +
               HtmlEscape(SPREAD_UNKNOWN_TEXT) + "\">" + HtmlEscape(SPREAD_UNKNOWN_MARK) + "</span></td>";
    case RatioNoise::WithinNoise:
        return "<td class=\"ratio noise\" title=\"" +
               HtmlEscape(std::string(withinDrift ? "within the machine's drift between the files: "
                                                  : "within the noise: ") +
                          pText + "ratio " + EstimateText(estimate, EN_DASH) + " (" +
                          ConfidenceText() + " interval)") +
               "\">" + WITHIN_NOISE_MARK + "</td>";
    case RatioNoise::Significant: {
        std::string shown = EstimateText(estimate, EN_DASH);
        // The estimate's text is cut at its first space: the ratio goes before it and the interval
        // after it, in a span of its own. This relies on EstimateText putting a space between the
        // two and none inside the ratio.
        size_t space = shown.find(' ');
        return "<td class=\"ratio significant\" title=\"" +
               HtmlEscape(pText + "in brackets its " + ConfidenceText() + " interval") + "\">" +
               HtmlEscape(shown.substr(0, space)) + " <span class=\"interval\">" + HtmlEscape(shown.substr(space + 1)) +
               "</span></td>";
    }
    }
    // Reached only if the spread holds a value that no case covers.
    return RatioCell(ratio);
}

std::string TestRatioCell(const Comparison& comparison, const ComparisonRow& row, size_t file) {
    // A row can lack noise data even when the spread is shown; it then falls back to the plain
    // ratio, and row.noise is not indexed.
    if (!comparison.spreadShown || row.noise.empty()) return RatioCell(row.ratios[file]);
    const RunsComparison& noise = row.noise[file];
    return SpreadCell(row.ratios[file], noise.spread, noise.samples.shift, noise.samples.test.p, noise.withinDrift);
}

std::string MeanRatioCell(const Comparison& comparison, int group, size_t file) {
    double mean = comparison.geometricMeans[group][file];
    if (!comparison.spreadShown) return RatioCell(mean);
    const GroupEstimate& estimate = comparison.groupEstimates[group][file];
    // The -1 stands for "no p", and a mean is not marked as drift between the files.
    return SpreadCell(mean, estimate.spread, estimate.mean, -1, false);
}

// A side of an interval: null where it is unbounded (0 below, infinity
// above), as the comparison's JSON writes it.
json Bound(double bound) { return std::isfinite(bound) && bound > 0 ? json(bound) : json(nullptr); }

// Per test of the group, the chart's figure of one file: [low, high] of its
// interval, or null.
json Interval(const ComparisonRow& row, size_t file) {
    // The size check also covers rows whose noise is empty, so the chart gets null instead of a
    // read past the end.
    if (file >= row.noise.size() || row.noise[file].spread == RatioNoise::Unknown) return nullptr;
    const RatioEstimate& shift = row.noise[file].samples.shift;
    // An interval from 0.9 to infinity becomes [0.9, null]: a one-sided interval keeps the side it
    // has.
    return json::array({Bound(shift.low), Bound(shift.high)});
}

// Each run of the file as a ratio to the first file's figure, or null.
json Runs(const Comparison& comparison, const ComparisonRow& row, size_t file) {
    std::vector<double> runs = UsableRuns(comparison.files[file].evidence.tests[row.test].iterations);
    // The runs are set against the first file's figure, so without a finite ratio for that file
    // the whole list is null.
    if (runs.empty() || !std::isfinite(row.ratios[0])) return nullptr;
    json ratios = json::array();
    for (double run : runs)
        ratios.push_back(JsonNumber(RatioToReference(row.figures[0], run, LowerIsBetter(row.test))));
    return ratios;
}

// "±1.8%".
std::string IntervalPercentText(double reach) {
    // `reach` is already a percentage: 1.84 gives "±1.8%", with no multiplication by 100.
    char text[32];
    std::snprintf(text, sizeof text, "\u00b1%.1f%%", reach);
    return text;
}

// Serves test rows and Tresk rows alike; a negative row.test marks the latter, which get no unit
// cell and plain ratios. With three files a test row has seven cells: label, unit, three figures
// and two ratios. The table's header has to match that count.
std::string FiguresRow(const Comparison& comparison, const ComparisonRow& row) {
    std::string html = "<tr>" + HeadCell(row.label);
    if (row.test >= 0) html += Cell(row.unit);
    for (size_t file = 0; file < row.figures.size(); file++) {
        std::optional<double> interval = FigureIntervalPercent(comparison.files[file], row.test);
        std::string reach = interval ? " <span class=\"interval\">" + HtmlEscape(IntervalPercentText(*interval)) + "</span>"
                                     : "";
        html += "<td class=\"figure\">" + HtmlEscape(FigureText(row.figures[file])) + reach +
                MarksSpan(FigureMarks(comparison, row, file)) + "</td>";
        if (file > 0) html += row.test >= 0 ? TestRatioCell(comparison, row, file) : RatioCell(row.ratios[file]);
    }
    return html + "</tr>\n";
}

// `tests` picks one sort of row from the shared list and keeps the list's order.
std::string Rows(const Comparison& comparison, bool tests) {
    std::string rows;
    for (const ComparisonRow& row : comparison.rows) {
        if ((row.test >= 0) == tests) rows += FiguresRow(comparison, row);
    }
    return rows;
}

}  // namespace

// File indexes start at 0 but the columns at 1: file 0 is "#1", the reference the chart titles
// name.
std::string FileColumn(size_t file) { return "#" + std::to_string(file + 1); }

std::string TreskRows(const Comparison& comparison) { return Rows(comparison, false); }

std::string TestRows(const Comparison& comparison) { return Rows(comparison, true); }

// Kind rows show plain ratios even when the comparison shows spread.
std::string KindRows(const Comparison& comparison) {
    std::string rows;
    for (const ComparisonRow& row : comparison.kindRows) {
        rows += "<tr>" + HeadCell("Kind " + std::to_string(row.kind) + ": " + row.label) + Cell(row.unit);
        for (size_t file = 0; file < row.figures.size(); file++) {
            rows += "<td class=\"figure\">" + HtmlEscape(FigureText(row.figures[file])) +
                    MarksSpan(FigureMarks(comparison, row, file)) + "</td>";
            if (file > 0) rows += RatioCell(row.ratios[file]);
        }
        rows += "</tr>\n";
    }
    return rows;
}

// The empty cells stand under the unit column and each file's figure column, so the means line up
// with the ratios of the test rows.
std::string GeometricMeanRows(const Comparison& comparison) {
    std::string rows;
    for (const TestGroupDescriptor& group : TEST_GROUPS) {
        rows += "<tr class=\"mean\">" + HeadCell(std::string("Geometric mean, ") + group.name) + Cell("");
        for (size_t file = 0; file < comparison.files.size(); file++) {
            rows += Cell("");
            if (file > 0) rows += MeanRatioCell(comparison, group.number, file);
        }
        rows += "</tr>\n";
    }
    return rows;
}

std::string SubResultRows(const Comparison& comparison) {
    std::string rows;
    for (const TestDescriptor& test : TEST_CATALOG) {
        for (int k = 0; k < test.subResultCount; k++) {
            const SubResultDescriptor& sub = test.subResults[k];
            rows += "<tr>" + HeadCell(std::string(test.name) + ": " + sub.label) + Cell(test.unitText);
            // Needs at least one compared file. The reference is kept undivided, as are the
            // figures it is compared with; displayDivisor only changes the printed figure.
            double reference = SubResultsOf(comparison.files[0].results, test.number)[sub.slot];
            for (size_t file = 0; file < comparison.files.size(); file++) {
                double figure = SubResultsOf(comparison.files[file].results, test.number)[sub.slot];
                rows += Cell(FigureText(figure / test.displayDivisor), "figure");
                // The false means that a higher sub-result counts as better, whatever the test.
                if (file > 0) rows += RatioCell(RatioToReference(reference, figure, false));
            }
            rows += "</tr>\n";
        }
    }
    return rows;
}

std::string ComparisonCanvases() {
    std::string canvases = ChartCanvas(TRESK_CHART_ID);
    for (const char* id : GROUP_CHART_IDS) canvases += ChartCanvas(id);
    return canvases;
}

// `fileLabels` needs one label per compared file, in the files' order, because its index also
// picks the figures and ratios of each row.
json ComparisonCharts(const Comparison& comparison, const std::vector<std::string>& fileLabels) {
    json treskLabels = json::array();
    json tresk = json::array();
    json groupLabels[NUM_TEST_GROUPS];
    json groupRatios[NUM_TEST_GROUPS];
    // These labels follow TEST_GROUPS while the scores follow comparison.rows, so the Tresk rows
    // must come in the same group order or bars would get the wrong names.
    for (const TestGroupDescriptor& group : TEST_GROUPS) treskLabels.push_back(group.scoreName);
    for (const std::string& label : fileLabels) {
        tresk.push_back({{"label", label}, {"data", json::array()}});
        for (json& ratios : groupRatios) ratios.push_back({{"label", label}, {"data", json::array()}});
    }
    // The two extra arrays exist only when spread is shown, and run parallel to "data".
    if (comparison.spreadShown) {
        for (json& ratios : groupRatios) {
            for (json& set : ratios) {
                set["intervals"] = json::array();
                set["runs"] = json::array();
            }
        }
    }
    for (const ComparisonRow& row : comparison.rows) {
        // Added once per row, outside the file loop, so label n belongs to entry n of each file's
        // data.
        if (row.test >= 0) groupLabels[row.group].push_back(row.label);
        for (size_t file = 0; file < fileLabels.size(); file++) {
            if (row.test < 0) {
                tresk[file]["data"].push_back(JsonNumber(row.figures[file]));
                continue;
            }
            json& set = groupRatios[row.group][file];
            if (!comparison.spreadShown) {
                set["data"].push_back(JsonNumber(row.ratios[file]));
                continue;
            }
            set["data"].push_back(JsonNumber(ShownRatio(row, file)));
            // A missing interval or run list is pushed as null, not skipped, which keeps later
            // tests at their own index.
            set["intervals"].push_back(Interval(row, file));
            set["runs"].push_back(Runs(comparison, row, file));
        }
    }
    json charts = json::array({BarChart(TRESK_CHART_ID, "Tresk scores", treskLabels, tresk)});
    for (const TestGroupDescriptor& group : TEST_GROUPS) {
        charts.push_back(BarChart(GROUP_CHART_IDS[group.number],
                                  std::string(group.name) + ": ratio to #1 (above 1 is better)",
                                  groupLabels[group.number], groupRatios[group.number]));
    }
    // Every data set is a compared file: the legend says which, even for one.
    for (json& chart : charts) chart["legend"] = true;
    return charts;
}
