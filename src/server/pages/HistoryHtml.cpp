/*
 * Renders a processor model's history as a section of its page, and the paged list of steps beyond
 * the noise over all models. HistorySection takes each dimension in turn, adds its chart to the
 * caller's array and writes the canvas, the summary of steps and the table of versions. Figures
 * are matched by position throughout: index f means the same figure in ModelFigures, in the
 * overall medians, in a version's figures and in a step's figures. Steps refer to versions by
 * their index in the dimension's list. ChangedFigureText gives a moved figure the same wording in
 * both places.
 */
#include "server/pages/HistoryHtml.h"

#include <cmath>
#include <cstdio>

#include "compare/ComparisonText.h"
#include "html/Charts.h"
#include "html/Elements.h"
#include "html/Escape.h"
#include "html/ScriptJson.h"
#include "server/pages/PageAddresses.h"
#include "server/pages/PageLayout.h"
#include "server/pages/Pages.h"
#include "server/storage/ModelFigures.h"

namespace {

using nlohmann::json;

struct DimensionWords {
    const char* name;     // HISTORY_DIMENSIONS
    const char* label;    // "Kernel version"
    const char* heading;  // "By kernel version"
    const char* inText;   // "kernel version"
};

const DimensionWords DIMENSION_WORDS[] = {
    {"kernel", "Kernel version", "By kernel version", "kernel version"},
    {"os", "Operating system", "By operating system", "operating system"},
};

// A name not in the table gets the first entry's words. The reference points into the constant
// array, so it stays valid after the call.
const DimensionWords& WordsOf(const std::string& dimension) {
    for (const DimensionWords& words : DIMENSION_WORDS) {
        if (dimension == words.name) return words;
    }
    return DIMENSION_WORDS[0];
}

// The format must take exactly one double. A text longer than 31 characters is cut short by
// snprintf, not written past the buffer.
std::string ShortNumber(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Medians are held in stored units and divided only here, for display; the chart's ratios need no
// division because the divisor would cancel out.
std::string Shown(double stored, const ModelFigure& figure) { return FigureText(stored / figure.displayDivisor); }

// "985 [970–1001]": a version's median with its interval, as shown.
std::string MedianCellText(const MedianEstimate& estimate, const ModelFigure& figure) {
    // A version can lack results for a figure; the dash keeps its column in place.
    if (estimate.count == 0) return "-";
    std::string text = Shown(estimate.median, figure);
    if (estimate.bounded) text += " [" + Shown(estimate.low, figure) + "\u2013" + Shown(estimate.high, figure) + "]";
    return text;
}

// A figure relative to the model's median, turned so that above 1 is better.
double Relative(double value, double overall, bool lowerIsBetter) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // values, before any division.
    if (!(value > 0) || !(overall > 0)) return std::nan("");
    // For a figure where lower is better, 160 against an overall 200 gives 200 / 160 = 1.25; where
    // higher is better the same pair gives 0.8.
    return lowerIsBetter ? overall / value : value / overall;
}

// True when at least one judged step moved this figure; HistoryChart uses it to choose which lines
// start visible.
bool FigureMoved(const HistoryDimension& dimension, size_t figure) {
    for (const HistoryStep& step : dimension.steps) {
        if (step.figures[figure].beyondNoise) return true;
    }
    return false;
}

// Builds one dataset per figure with one point per version, in the order of the labels. Each point
// is the version's median relative to the model's, which lets figures of different units share one
// axis.
json HistoryChart(const ModelHistory& history, const HistoryDimension& dimension, const std::string& canvas) {
    json labels = json::array();
    for (const HistoryVersion& version : dimension.versions) labels.push_back(version.version);
    json datasets = json::array();
    const std::vector<ModelFigure>& figures = ModelFigures();
    for (size_t f = 0; f < figures.size(); f++) {
        json data = json::array();
        json intervals = json::array();
        double overall = history.overall.at(f);
        bool lower = figures[f].lowerIsBetter;
        for (const HistoryVersion& version : dimension.versions) {
            const MedianEstimate& m = version.figures[f];
            data.push_back(JsonNumber(Relative(m.median, overall, lower)));
            // Turning a lower-is-better figure also swaps the ends of its interval, so the high
            // end is used for low. With an overall of 200 and an interval of 160 to 250, low is
            // 200 / 250 = 0.8 and high is 200 / 160 = 1.25; without the swap they would come out
            // reversed.
            double low = Relative(lower ? m.high : m.low, overall, lower);
            double high = Relative(lower ? m.low : m.high, overall, lower);
            // A null holds the place of a missing interval, so intervals stay in step with data.
            // It is used when the median has no bounds or when an end could not be made relative.
            intervals.push_back(m.bounded && std::isfinite(low) && std::isfinite(high) ? json::array({low, high})
                                                                                       : json(nullptr));
        }
        // Figures with a negative test number start visible; the others do so only if one of their
        // steps went beyond the noise. Hidden ones are still sent with their data, so a click can
        // show them.
        bool shown = figures[f].test < 0 || FigureMoved(dimension, f);
        datasets.push_back({{"label", figures[f].name}, {"data", data}, {"intervals", intervals}, {"hidden", !shown}});
    }
    return LineChart(canvas,
                     "Median per " + std::string(WordsOf(dimension.name).inText) +
                         ", relative to the model's median (above 1 is better); click a name to show it",
                     labels, datasets);
}

// What the step into version `to` was judged: "≈", the figures beyond the
// noise, or "" where no step ends there.
std::string StepCell(const HistoryDimension& dimension, size_t to) {
    // Steps exist only for the neighbours that were judged, so the step is looked up by the
    // version it ends at and not by position in the list.
    for (const HistoryStep& step : dimension.steps) {
        if (step.to != to) continue;
        std::string from = "from " + dimension.versions[step.from].version;
        // A step within the noise still gets a sign, which tells it apart from the empty cell of a
        // version that no judged step leads to. The title names the earlier version.
        if (!step.beyondNoise) return "<td class=\"noise\" title=\"" + HtmlEscape(from) + "\">\u2248</td>";
        std::string moved;
        for (size_t f = 0; f < step.figures.size(); f++) {
            if (!step.figures[f].beyondNoise) continue;
            moved +=
                (moved.empty() ? "" : "; ") + ChangedFigureText(f, step.figures[f].ratio, step.figures[f].adjustedP);
        }
        return "<td class=\"beyond\" title=\"" + HtmlEscape(from) + "\">" + HtmlEscape(moved) + "</td>";
    }
    return "<td></td>";
}

std::string VersionTable(const HistoryDimension& dimension) {
    const std::vector<ModelFigure>& figures = ModelFigures();
    // The header row is left open here because the figure columns are added in the loop; it is
    // closed when the table is put together.
    std::string head = "<tr>" + HeadCell(WordsOf(dimension.name).label) + HeadCell("Results") +
                       HeadCell("First registered") + HeadCell("Step from the previous");
    for (const ModelFigure& figure : figures) {
        head += HeadCell(*figure.unit ? std::string(figure.name) + " (" + figure.unit + ")" : figure.name);
    }
    std::string rows;
    // The index is needed besides the version itself, because StepCell compares it with the index
    // each step ends at.
    for (size_t v = 0; v < dimension.versions.size(); v++) {
        const HistoryVersion& version = dimension.versions[v];
        rows += "<tr>" + HeadCell(version.version) + Cell(std::to_string(version.count), "figure") +
                Cell(RegisteredText(version.firstSeen)) + StepCell(dimension, v);
        for (size_t f = 0; f < figures.size(); f++)
            rows += Cell(MedianCellText(version.figures[f], figures[f]), "figure");
        rows += "</tr>\n";
    }
    return ScrollingTable("versions-" + dimension.name, head + "</tr>", rows);
}

// Has three outcomes: no step judged, steps judged but none beyond the noise, or a list of those
// beyond it. The id lands on exactly one element in each case: the paragraph in the first two, the
// list in the third.
std::string StepsSummary(const HistoryDimension& dimension) {
    std::string id = "steps-" + dimension.name;
    if (dimension.steps.empty()) {
        return "<p class=\"note\" id=\"" + HtmlEscape(id) + "\">No two neighbouring versions have " +
               std::to_string(MIN_RESULTS_PER_STEP) + " results each: no step is judged.</p>\n";
    }
    size_t judged = dimension.steps.size();
    std::string items;
    for (const HistoryStep& step : dimension.steps) {
        if (!step.beyondNoise) continue;
        std::string moved;
        for (size_t f = 0; f < step.figures.size(); f++) {
            if (step.figures[f].beyondNoise) {
                moved += (moved.empty() ? "" : "; ") +
                         ChangedFigureText(f, step.figures[f].ratio, step.figures[f].adjustedP);
            }
        }
        items += "<li>" +
                 HtmlEscape(dimension.versions[step.from].version + " \u2192 " + dimension.versions[step.to].version +
                            ": " + moved) +
                 "</li>\n";
    }
    // This text is made of fixed words and numbers only, so it goes in unescaped, unlike the items
    // with their version names. The number of tests is steps times figures: 3 judged steps with 10
    // figures would be 30.
    std::string text = std::to_string(judged) + (judged == 1 ? " step" : " steps") +
                       " between neighbouring versions with " + std::to_string(MIN_RESULTS_PER_STEP) +
                       " results or more each judged, every figure by a rank test, with Holm's correction over all " +
                       std::to_string(judged * ModelFigures().size()) + " of them: ";
    if (items.empty()) {
        return "<p class=\"note\" id=\"" + HtmlEscape(id) + "\">" + text +
               "none beyond the noise (every step \u2248).</p>\n";
    }
    return "<p class=\"note\">" + text + "beyond the noise:</p>\n<ul id=\"" + HtmlEscape(id) + "\">\n" + items +
           "</ul>\n";
}

}  // namespace

std::string DimensionLabel(const std::string& dimension) { return WordsOf(dimension).label; }

// The ratio keeps three significant digits and p two, so 0.9312 and 0.00421 read as 0.931 and
// 0.0042. An index outside ModelFigures throws, because at() checks it.
std::string ChangedFigureText(size_t figure, double ratio, double adjustedP) {
    return std::string(ModelFigures().at(figure).name) + " " + ShortNumber("%.3g", ratio) + "\u00d7 (p " +
           ShortNumber("%.2g", adjustedP) + ")";
}

std::string HistorySection(const ModelHistory& history, json& charts) {
    std::string html =
        "<h2 id=\"history\">History</h2>\n<p class=\"note\">Each figure's median per version, over the same results "
        "as the medians above, with its 95% interval (from " +
        std::to_string(MIN_RESULTS_PER_STEP) +
        " results on). Between neighbouring versions, a figure that moved by more than its noise is named with the "
        "ratio of the medians (later to earlier) and its p after the correction for testing every figure of every "
        "step; \u2248: within the noise.</p>\n";
    for (const HistoryDimension& dimension : history.dimensions) {
        const DimensionWords& words = WordsOf(dimension.name);
        html += "<h3 id=\"" + HtmlEscape(HistoryAnchor(dimension.name)) + "\">" + words.heading + "</h3>\n";
        // Without versions the heading stays, but neither chart nor canvas is made, so the two
        // remain paired.
        if (dimension.versions.empty()) {
            html += "<p>No results to take a history of.</p>\n";
            continue;
        }
        std::string canvas = "chart-history-" + dimension.name;
        // The chart and its canvas must carry the same id, so both take it from this one string.
        charts.push_back(HistoryChart(history, dimension, canvas));
        html += "<div class=\"charts wide\">\n" + ChartCanvas(canvas) + "</div>\n" + StepsSummary(dimension) +
                VersionTable(dimension);
    }
    return html;
}

std::string ChangesPage(const ChangeList& changes, int64_t page, int64_t pageSize) {
    std::string head = "<tr>" + HeadCell("First registered") + HeadCell("Processor model") + HeadCell("Of") +
                       HeadCell("Step") + HeadCell("Beyond the noise") + "</tr>";
    std::string rows;
    // Rows keep the order they are given in, while the text below promises newest first, so the
    // caller has to sort them.
    for (const ModelChange& change : changes.changes) {
        std::string moved;
        for (const ChangedFigure& figure : change.figures) {
            moved += (moved.empty() ? "" : "; ") + ChangedFigureText(figure.figure, figure.ratio, figure.adjustedP);
        }
        rows += "<tr>" + Cell(RegisteredText(change.firstSeen)) + "<td>" +
                Link(ProcessorHistoryAddress(change.processorModel, change.dimension), change.processorModel) +
                "</td>" + Cell(DimensionLabel(change.dimension)) +
                Cell(change.fromVersion + " \u2192 " + change.toVersion) + Cell(moved) + "</tr>\n";
    }
    // Rounds up, so 41 steps at 20 a page make (41 + 19) / 20 = 3 pages; an empty list still
    // counts as page 1 of 1. The page size must be above zero, as it divides.
    int64_t pages = changes.total > 0 ? (changes.total + pageSize - 1) / pageSize : 1;
    std::string body =
        "<p class=\"note\" id=\"summary\">" + std::to_string(changes.total) +
        (changes.total == 1 ? " step" : " steps") +
        " of the processor models' histories (kernel versions and operating systems, over each model's basis) "
        "judged beyond the noise, newest first: by when the later version's first result was registered. Page " +
        std::to_string(page) + " of " + std::to_string(pages) + ".</p>\n";
    if (changes.modelsBehind > 0) {
        bool one = changes.modelsBehind == 1;
        body += "<p class=\"note\" id=\"behind\">" + std::to_string(changes.modelsBehind) +
                (one ? " model has newer results than its kept history; it is"
                     : " models have newer results than their kept histories; they are") +
                " brought up to date as this page and the models' own pages are viewed.</p>\n";
    }
    // The list holds this page's steps while total counts those of all pages, so it can be empty
    // even when total is not.
    body += changes.changes.empty() ? "<p>No steps on this page.</p>\n" : ScrollingTable("changes", head, rows);
    std::string links;
    if (page > 1) links += Link(ChangesAddress(page - 1), "Newer");
    if (page < pages) links += Link(ChangesAddress(page + 1), "Older");
    if (!links.empty()) body += "<nav class=\"paging\">" + links + "</nav>\n";
    return HtmlPage("Changes beyond the noise", body);
}
