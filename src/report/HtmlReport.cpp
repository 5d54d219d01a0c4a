/*
 * Builds the comparison page as strings: small functions each return a table, a row or a note,
 * Body joins them in page order, and HtmlReport hands the result to HtmlDocument with the style,
 * the chart data and the Chart.js source. What they show of the results comes from the Comparison
 * passed down, and they keep no state between calls. The first file is the base of the ratios, so
 * the heads built here and the rows from ComparisonHtml must agree on which files have a ratio
 * column. The kind and evidence sections return an empty string, heading included, when they have
 * nothing to show.
 */
#include "report/HtmlReport.h"

#include <algorithm>
#include <cmath>

#include "common/ReplacementFile.h"
#include "common/TextCheck.h"
#include "compare/ComparisonText.h"
#include "html/Elements.h"
#include "html/Escape.h"
#include "html/PageShell.h"
#include "report/ComparisonHtml.h"
#include "results/Baseline.h"
#include "results/TestCatalog.h"

namespace {

// Serves as the page's title and, joined in unescaped, as its h1, so it has to stay free of
// characters with a meaning in HTML.
const char TITLE[] = "Zorvath Ombrix results";

// The selectors are tied to names given in the functions below, such as the id machines and the
// classes mismatch, note and figure; a name changed on one side only loses its look without any
// error. The machines table has a fixed layout and may break words anywhere, so a long path wraps
// within its column instead of widening the page.
const char STYLE[] = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; max-width: 75em; }
h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 1.8em; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { border: 1px solid #ccc; padding: 0.25em 0.6em; text-align: left; vertical-align: top; }
td.figure, td.ratio { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
#machines { table-layout: fixed; width: 100%; }
#machines tr:first-child th:first-child { width: 12em; }
#machines td, #machines th, h3 { overflow-wrap: anywhere; }
td.ratio { color: #555; }
.mismatch { color: #b00; font-weight: bold; }
.marks { color: #a60; font-weight: bold; }
.charts { display: flex; flex-wrap: wrap; gap: 1.5em; }
.chart { position: relative; width: 36em; max-width: 100%; height: 18em; }
.note { color: #555; font-size: 0.9em; }
td.noise { color: #888; }
.interval { color: #555; font-size: 0.9em; }
.spread { color: #a60; }
)";

// Error bars on the ratio charts: a Chart.js plugin, registered once the
// charts exist, draws each data set's "intervals" as a line with caps and
// its "runs" as dots over the bars (Debian's Chart.js has no error bars of
// its own). It reads the charts' data from the page, as the drawing script
// does, and makes room on the value axis for the highest of them. It keeps
// on each chart what it drew ($ombrixSpread), for the browser test.
const char SPREAD_SCRIPT[] = R"(
(function () {
  document.addEventListener('DOMContentLoaded', function () {
    var data = document.getElementById('chart-data');
    if (typeof Chart === 'undefined' || !data) return;
    var described = {};
    JSON.parse(data.textContent).forEach(function (chart) { described[chart.canvas] = chart; });
    function spreadOf(chart) {
      var d = described[chart.canvas.id];
      return d && d.datasets.some(function (set) { return set.intervals || set.runs; }) ? d : null;
    }
    Chart.register({
      id: 'ombrixSpread',
      afterDatasetsDraw: function (chart) {
        var d = spreadOf(chart);
        if (!d) return;
        var horizontal = chart.options.indexAxis === 'y';
        var scale = horizontal ? chart.scales.x : chart.scales.y;
        var area = chart.chartArea, ctx = chart.ctx, drawn = { intervals: 0, runs: 0 };
        function point(at, value, across) {
          var v = scale.getPixelForValue(value);
          return horizontal ? [v, at + across] : [at + across, v];
        }
        function line(a, b) { ctx.moveTo(a[0], a[1]); ctx.lineTo(b[0], b[1]); }
        ctx.save();
        ctx.beginPath();
        ctx.rect(area.left, area.top, area.right - area.left, area.bottom - area.top);
        ctx.clip();
        d.datasets.forEach(function (set, i) {
          if (!chart.isDatasetVisible(i)) return;
          chart.getDatasetMeta(i).data.forEach(function (bar, j) {
            var at = horizontal ? bar.y : bar.x;
            var half = Math.max(2, (horizontal ? bar.height : bar.width) / 4);
            ((set.runs && set.runs[j]) || []).forEach(function (run) {
              if (run === null) return;
              var p = point(at, run, 0);
              ctx.beginPath();
              ctx.arc(p[0], p[1], 3, 0, 2 * Math.PI);
              ctx.fillStyle = '#fff'; ctx.fill();
              ctx.lineWidth = 1; ctx.strokeStyle = '#000'; ctx.stroke();
              drawn.runs++;
            });
            var interval = set.intervals && set.intervals[j];
            if (!interval) return;
            // An unbounded side (null) runs to the edge of the axis, without a cap.
            var lowBounded = interval[0] !== null, bounded = interval[1] !== null;
            var low = lowBounded ? interval[0] : scale.min;
            var high = bounded ? interval[1] : scale.max;
            ctx.beginPath();
            line(point(at, low, 0), point(at, high, 0));
            if (lowBounded) line(point(at, low, -half), point(at, low, half));
            if (bounded) line(point(at, high, -half), point(at, high, half));
            ctx.lineWidth = 2; ctx.strokeStyle = '#000'; ctx.stroke();
            drawn.intervals++;
          });
        });
        ctx.restore();
        chart.$ombrixSpread = drawn;
      }
    });
    Object.keys(Chart.instances).forEach(function (key) {
      var chart = Chart.instances[key], d = spreadOf(chart);
      if (!d) return;
      var top = 0;
      d.datasets.forEach(function (set) {
        (set.intervals || []).forEach(function (v) { if (v && v[1] !== null) top = Math.max(top, v[1]); });
        (set.runs || []).forEach(function (runs) {
          (runs || []).forEach(function (v) { if (v !== null) top = Math.max(top, v); });
        });
      });
      var scales = chart.config.options.scales || {};
      var axis = scales[chart.options.indexAxis === 'y' ? 'x' : 'y'];
      if (axis && top > 0) axis.suggestedMax = top;
      chart.update();
    });
  });
})();
)";

// The head row of a table: `leading` headings, then per file its column
// and, from the second file on when `ratios`, a ratio column.
std::string HeadRow(const Comparison& comparison, const std::vector<std::string>& leading, bool ratios) {
    // With the headings Test and Unit and three files, the row with ratios reads Test, Unit, #1,
    // #2, ratio, #3, ratio. The rows put under this head must have their cells in the same order,
    // or figures end up under the wrong file.
    std::string row = "<tr>";
    for (const std::string& heading : leading) row += HeadCell(heading);
    for (size_t file = 0; file < comparison.files.size(); file++) {
        row += HeadCell(FileColumn(file));
        if (ratios && file > 0) row += HeadCell("ratio");
    }
    return row + "</tr>\n";
}

// What became of a file's evidence: "signed", "unsigned", "left out: why", "none".
std::string EvidenceState(const ComparedFile& file) {
    // The reason for leaving evidence out is tested first, so that it is shown even when no
    // evidence counts as present; tested after the next line, it could be hidden behind "none".
    if (!file.evidenceLeftOut.empty()) return "left out: " + file.evidenceLeftOut;
    if (!file.evidence.present) return "none";
    return UnsignedEvidence(file) ? "unsigned: nothing but its figures ties it to the results file"
                                  : EvidenceSignatureName(file.evidence.signature);
}

// One row per property, one column per file. Properties found in StoredResults come from the list
// of labels and functions; those that need the evidence, a warning colour or the comparison with
// the first file are added after it by hand.
std::string MachineTable(const Comparison& comparison) {
    using Describe = std::string (*)(const StoredResults&);
    // The functions in the list capture nothing, so they convert to plain function pointers; one
    // that captured something would not compile here.
    struct MachineRow {
        const char* label;
        Describe describe;
    };
    const MachineRow rows[] = {
        {"File", [](const StoredResults& r) { return r.path; }},
        {"Program version", [](const StoredResults& r) { return r.programVersion; }},
        {"Processor", [](const StoredResults& r) { return ProcessorModel(r.machine); }},
        {"Manufacturer", [](const StoredResults& r) { return r.machine.manufacturer; }},
        {"Device", [](const StoredResults& r) { return r.machine.device; }},
        {"Cores / logical / sockets",
         [](const StoredResults& r) {
             return CountText(r.machine.numCores) + " / " + CountText(r.machine.numLogicals) + " / " +
                    CountText(r.machine.numSockets);
         }},
        {"Clock", [](const StoredResults& r) { return CountText(r.machine.cpuFrequency) + " MHz"; }},
        {"Memory", [](const StoredResults& r) { return CountText(r.machine.memory) + " MiB"; }},
        {"Operating system", [](const StoredResults& r) { return r.machine.os; }},
        {"Kernel", [](const StoredResults& r) { return r.machine.kernel; }},
        {"Architecture", [](const StoredResults& r) { return r.machine.architecture; }},
        {"Test processes", [](const StoredResults& r) { return CountText(r.numTestProcesses); }},
        {"Saved", [](const StoredResults& r) { return TimeStampText(r.timeStamp); }},
    };
    // Every text of the files is shown as the terminal shows it: a control
    // or bidirectional character as a visible escape, never acted on.
    std::string body;
    for (const MachineRow& row : rows) {
        body += "<tr>" + HeadCell(row.label);
        for (const ComparedFile& file : comparison.files) body += Cell(VisibleText(row.describe(file.results)));
        body += "</tr>\n";
    }
    body += "<tr>" + HeadCell("Processor kinds");
    for (const ComparedFile& file : comparison.files) body += Cell(VisibleText(file.evidence.processorKinds));
    // From here on each string closes the row before it and opens the next, so a row cannot be
    // moved or dropped without mending the tags on both sides. The last row is closed in the
    // return statement.
    body += "</tr>\n<tr>" + HeadCell("Checksum");
    for (const ComparedFile& file : comparison.files) {
        // Any status but Verified is coloured, so a status added later stands out too.
        bool verified = file.results.checksum == ChecksumStatus::Verified;
        body += Cell(ChecksumStatusText(file.results.checksum), verified ? nullptr : "mismatch");
    }
    body += "</tr>\n<tr>" + HeadCell("Evidence");
    for (const ComparedFile& file : comparison.files) {
        // Unsigned or left out stands out as a changed file does.
        bool warn = UnsignedEvidence(file) || !file.evidenceLeftOut.empty();
        body += Cell(VisibleText(EvidenceState(file)), warn ? "mismatch" : nullptr);
    }
    body += "</tr>\n<tr>" + HeadCell("Machine against #1");
    for (size_t file = 0; file < comparison.files.size(); file++) {
        // The first file gets an empty cell, not none, so that the drift of the second falls under
        // #2.
        body += Cell(file == 0 ? "" : VisibleText(DriftText(comparison, file)));
    }
    return Table("machines", HeadRow(comparison, {""}, false), body + "</tr>\n") + "\n";
}

// The sentences to know before reading the ratios (the same file twice,
// different program versions).
std::string ComparisonNotesHtml(const Comparison& comparison) {
    std::string html;
    // Escaping comes last, so that whatever VisibleText puts into the note is escaped as well.
    for (const std::string& note : ComparisonNotes(comparison)) {
        html += "<p class=\"note mismatch\">" + HtmlEscape(VisibleText(note)) + "</p>\n";
    }
    return html;
}

std::string TreskTable(const Comparison& comparison) {
    return Table("tresk", HeadRow(comparison, {"Score"}, true), TreskRows(comparison)) + "\n";
}

// What the ratios of the results say of the noise, and what it takes to
// tell more; empty where the spread is not shown.
std::string SpreadNotes(const Comparison& comparison) {
    if (!comparison.spreadShown) return "";
    std::string notes;
    // The within-noise mark needs a known spread, so without one its legend would explain
    // something the table does not show. RunsNote is added either way.
    if (AnySpreadKnown(comparison)) notes += SpreadLegend(WITHIN_NOISE_MARK) + " ";
    notes += RunsNote(comparison);
    return notes.empty() ? "" : "<p class=\"note\">" + HtmlEscape(notes) + "</p>\n";
}

std::string ResultsTable(const Comparison& comparison) {
    // The notes stand above the table, to be read before the ratios. The geometric means go to
    // Table as an argument of their own, apart from the tests' rows, but share the head and so
    // have to fill the same columns.
    return SpreadNotes(comparison) +
           Table("results", HeadRow(comparison, {"Test", "Unit"}, true), TestRows(comparison),
                 GeometricMeanRows(comparison)) +
           "\n";
}

// The processor tests on one kind alone, when every file has them.
std::string KindTable(const Comparison& comparison) {
    // The section's heading is written in this function and not in Body, so that heading, note and
    // table vanish together when there are no rows.
    if (comparison.kindRows.empty()) return "";
    std::string kinds;
    for (size_t file = 0; file < comparison.files.size(); file++) {
        for (const KindResults& kind : comparison.files[file].evidence.perKind) {
            // Adds one phrase per file and kind: processors 0-3 as kind 1 of the first file give
            // "#1 kind 1: cpu0-3", then the kind's name in brackets. The text is gathered
            // unescaped and escaped once as a whole below; escaping it here too would show
            // entities to the reader.
            kinds += (kinds.empty() ? "" : "; ") + FileColumn(file) + " kind " + std::to_string(kind.kind) + ": cpu" +
                     VisibleText(kind.cpus) + " (" + VisibleText(kind.kindName) + ")";
        }
    }
    return "<h2>Results by kind</h2>\n<p class=\"note\">Each processor test once more on the processors of one kind "
           "alone, kind 1 the fastest: " +
           HtmlEscape(kinds) + ".</p>\n" +
           Table("results-by-kind", HeadRow(comparison, {"Test", "Unit"}, true), KindRows(comparison)) + "\n";
}

std::string SubResultsTable(const Comparison& comparison) {
    return Table("sub-results", HeadRow(comparison, {"Sub-result", "Unit"}, true), SubResultRows(comparison)) + "\n";
}

std::string RunsText(const std::vector<double>& runs) {
    std::string text;
    for (double run : runs) text += (text.empty() ? "" : ", ") + FigureText(run);
    return text;
}

// Verdicts and runs are each joined into one cell, so a row has seven cells however many there
// are, matching the seven headings of EvidenceTable.
std::string EvidenceRow(const TestDescriptor& test, const TestEvidence& evidence) {
    std::string verdicts;
    for (const std::string& verdict : evidence.verdicts)
        verdicts += (verdicts.empty() ? "" : ", ") + VisibleText(verdict);
    std::string row = "<tr>" + HeadCell(test.name) + Cell(verdicts) + Cell(RunsText(evidence.iterations), "figure");
    if (evidence.hasSpread) {
        const IterationSpread& spread = evidence.spread;
        row += Cell(FigureText(spread.median), "figure") + Cell(FigureText(spread.minimum), "figure") +
               Cell(FigureText(spread.maximum), "figure") + Cell(RatioText(spread.cvPercent), "figure");
    } else {
        // Four empty cells take the place of median, minimum, maximum and CV %, so that the row
        // keeps its width.
        row += "<td></td><td></td><td></td><td></td>";
    }
    return row + "</tr>\n";
}

// The index counts from 0, while ids and headings count from 1: index 1 gives the id evidence-2
// under the heading #2, the number the file has in the other tables.
std::string EvidenceTable(size_t fileIndex, const ComparedFile& file) {
    std::string head = "<tr>";
    for (const char* heading : {"Test", "Verdicts", "Runs", "Median", "Minimum", "Maximum", "CV %"}) {
        head += HeadCell(heading);
    }
    std::string rows;
    // Goes by the catalog, so each test has a row even without evidence, and the tables of two
    // files list the tests in the same order. The test's number is its index into the evidence,
    // not its place in the catalog.
    for (const TestDescriptor& test : TEST_CATALOG) rows += EvidenceRow(test, file.evidence.tests[test.number]);
    std::string signature = UnsignedEvidence(file) ? " (unsigned evidence: its verdicts and runs marked " +
                                                         std::string(UNSIGNED_MARK.mark) + ")"
                                                   : "";
    return "<h3>" + FileColumn(fileIndex) + " " + HtmlEscape(VisibleText(file.results.path) + signature) + "</h3>\n" +
           Table("evidence-" + std::to_string(fileIndex + 1), head + "</tr>", rows) + "\n";
}

std::string EvidenceSection(const Comparison& comparison) {
    // The tables are built first, because only they tell whether the section exists at all; the
    // legend and heading follow once there is something to put under them.
    std::string section;
    for (size_t file = 0; file < comparison.files.size(); file++) {
        // The index passed on is the file's place in the comparison, not a count of tables: when
        // only the second file has evidence, its table is still headed #2.
        if (comparison.files[file].evidence.present) section += EvidenceTable(file, comparison.files[file]);
    }
    if (section.empty()) return "";
    std::string legend;
    for (const VerdictRow& row : VerdictRows()) {
        // A verdict with an empty mark puts nothing beside a figure, so it has no entry in the
        // legend. The mark is a C string, hence the test of its first character.
        if (*row.mark != '\0') legend += (legend.empty() ? "" : ", ") + std::string(row.mark) + " " + row.name;
    }
    // This entry brings its own comma, so it has to follow the loop that writes the first ones.
    legend += std::string(", ") + PLACEMENT_MARK.mark + " " + PLACEMENT_MARK.verdict;
    bool anyUnsigned = std::any_of(comparison.files.begin(), comparison.files.end(), UnsignedEvidence);
    if (anyUnsigned) legend += std::string(", ") + UNSIGNED_MARK.mark + " " + UNSIGNED_MARK.verdict;
    return "<h2>Evidence</h2>\n<p class=\"note\">Marks beside the figures: " + HtmlEscape(legend) +
           ". Figures of the runs are in the units of the results table.</p>\n" + section;
}

// The legend names each file by its column, processor model and time.
std::vector<std::string> FileLabels(const Comparison& comparison) {
    // One label per file, in file order, so that "#2" in a legend is the column #2 of the tables.
    // The labels are not HTML-escaped here, since they go into the charts' JSON and not into the
    // body.
    std::vector<std::string> labels;
    for (size_t file = 0; file < comparison.files.size(); file++) {
        const StoredResults& results = comparison.files[file].results;
        labels.push_back(FileColumn(file) + " " + VisibleText(ProcessorModel(results.machine)) + " (" +
                         TimeStampText(results.timeStamp) + ")");
    }
    return labels;
}

std::string ChartsNote(const Comparison& comparison) {
    if (!comparison.spreadShown) return "";
    // The percentage is rounded, not cut off: in floating point 100 times 0.29 comes out just
    // below 29, and a plain cast would make it 28.
    return "<p class=\"note\">On the ratios: a line with caps is the ratio's " +
           HtmlEscape(std::to_string(static_cast<int>(std::lround(100 * DEFAULT_CONFIDENCE)))) +
           "% interval where its spread is known, a dot each run's figure as a ratio to #1's figure.</p>\n";
}

// The spread script is added only when the spread is shown. It can stand in the body because it
// puts off its work until DOMContentLoaded, when the canvases and the chart data it looks up have
// been parsed.
std::string Body(const Comparison& comparison) {
    std::string version = std::to_string(PROGRAM_MAJOR_VERSION) + "." + std::to_string(PROGRAM_MINOR_VERSION) +
                          " build " + std::to_string(PROGRAM_BUILD);
    return std::string("<h1>") + TITLE + "</h1>\n<p class=\"note\">" + std::to_string(comparison.files.size()) +
           " results file(s), written by Zorvath Ombrix Linux " + version +
           ". Ratios are to #1; above 1 is better for every test (for latency the shorter time).</p>\n" +
           ComparisonNotesHtml(comparison) + "<h2>Machines</h2>\n" + MachineTable(comparison) +
           "<h2>Tresk scores</h2>\n" + TreskTable(comparison) + "<h2>Charts</h2>\n" + ChartsNote(comparison) +
           "<div class=\"charts\">\n" + ComparisonCanvases() + "</div>\n<h2>Results</h2>\n" + ResultsTable(comparison) +
           KindTable(comparison) + "<h2>Sub-results</h2>\n" + SubResultsTable(comparison) +
           EvidenceSection(comparison) +
           (comparison.spreadShown ? std::string("<script>") + SPREAD_SCRIPT + "</script>\n" : "");
}

}  // namespace

std::string HtmlReport(const Comparison& comparison, const std::string& chartJs) {
    PageParts page;
    page.title = TITLE;
    page.style = STYLE;
    page.body = Body(comparison);
    page.charts = ComparisonCharts(comparison, FileLabels(comparison));
    page.library = ChartLibrary::Inlined(chartJs);
    return HtmlDocument(page);
}

// The library is read before anything is built, so on failure the caller's page is left as it was.
bool MakeHtmlReport(const Comparison& comparison, const std::string& chartJsPath, std::string& page,
                    std::string& error) {
    std::string chartJs;
    if (!ReadInlineChartLibrary(chartJsPath, chartJs, error)) return false;
    page = HtmlReport(comparison, chartJs);
    return true;
}
