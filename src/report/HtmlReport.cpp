#include "report/HtmlReport.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "compare/ComparisonJson.h"
#include "compare/ComparisonText.h"
#include "results/Baseline.h"
#include "results/ReplacementFile.h"
#include "results/TestCatalog.h"

const char CHART_JS_PATH[] = "/usr/share/javascript/chart.js/chart.min.js";

namespace {

using nlohmann::json;

const char STYLE[] = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; max-width: 75em; }
h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 1.8em; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { border: 1px solid #ccc; padding: 0.25em 0.6em; text-align: left; vertical-align: top; }
td.figure, td.ratio { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.ratio { color: #555; }
.mismatch { color: #b00; font-weight: bold; }
.marks { color: #a60; font-weight: bold; }
.charts { display: flex; flex-wrap: wrap; gap: 1.5em; }
.chart { width: 36em; max-width: 100%; }
.note { color: #555; font-size: 0.9em; }
)";

// Draws one bar chart per canvas from the embedded data; no animation, so
// the page looks the same printed or captured at once.
const char CHART_SCRIPT[] = R"(
(function () {
  var data = JSON.parse(document.getElementById('ombrix-data').textContent);
  var colours = ['#3366cc', '#dc3912', '#ff9900', '#109618', '#990099', '#0099c6', '#dd4477', '#66aa00'];
  function draw(id, labels, series, title) {
    var datasets = series.map(function (values, file) {
      return { label: data.files[file].label, data: values,
               backgroundColor: colours[file % colours.length] };
    });
    new Chart(document.getElementById(id), {
      type: 'bar',
      data: { labels: labels, datasets: datasets },
      options: { animation: false, responsive: true,
                 plugins: { title: { display: true, text: title } },
                 scales: { y: { beginAtZero: true } } }
    });
  }
  draw('chart-tresk', ['CPU Tresk', 'Memory Tresk'], data.tresk, 'Tresk scores');
  data.groups.forEach(function (group) {
    draw(group.canvas, group.tests, group.ratios, group.title);
  });
})();
)";

std::string Cell(const std::string& text, const char* cssClass = nullptr) {
    std::string open = cssClass ? std::string("<td class=\"") + cssClass + "\">" : "<td>";
    return open + HtmlEscape(text) + "</td>";
}

std::string FileLabel(size_t file) { return "#" + std::to_string(file + 1); }

std::string HeaderRow(const Comparison& comparison, const std::string& first,
                      const std::vector<std::string>& perFileExtra = {}) {
    std::string row = "<tr><th>" + first + "</th>";
    for (size_t file = 0; file < comparison.files.size(); file++) {
        row += "<th>" + FileLabel(file) + "</th>";
        if (file > 0 && !perFileExtra.empty()) row += "<th>" + perFileExtra[0] + "</th>";
    }
    return row + "</tr>\n";
}

std::string MachineTable(const Comparison& comparison) {
    using Describe = std::string (*)(const StoredResults&);
    struct MachineRow {
        const char* label;
        Describe describe;
    };
    const MachineRow rows[] = {
        {"File", [](const StoredResults& r) { return r.path; }},
        {"Processor", [](const StoredResults& r) { return ProcessorModel(r.machine); }},
        {"Manufacturer", [](const StoredResults& r) { return r.machine.manufacturer; }},
        {"Device", [](const StoredResults& r) { return r.machine.device; }},
        {"Cores / logical / sockets",
         [](const StoredResults& r) {
             return std::to_string(r.machine.numCores) + " / " + std::to_string(r.machine.numLogicals) + " / " +
                    std::to_string(r.machine.numSockets);
         }},
        {"Clock", [](const StoredResults& r) { return std::to_string(r.machine.cpuFrequency) + " MHz"; }},
        {"Memory", [](const StoredResults& r) { return std::to_string(r.machine.memory) + " MiB"; }},
        {"Operating system", [](const StoredResults& r) { return r.machine.os; }},
        {"Kernel", [](const StoredResults& r) { return r.machine.kernel; }},
        {"Architecture", [](const StoredResults& r) { return r.machine.architecture; }},
        {"Test processes", [](const StoredResults& r) { return std::to_string(r.numTestProcesses); }},
        {"Saved", [](const StoredResults& r) { return TimeStampText(r.timeStamp); }},
    };
    std::string table = "<table id=\"machines\">\n<thead>" + HeaderRow(comparison, "") + "</thead>\n<tbody>\n";
    for (const MachineRow& row : rows) {
        table += "<tr><th>" + HtmlEscape(row.label) + "</th>";
        for (const ComparedFile& file : comparison.files) table += Cell(row.describe(file.results));
        table += "</tr>\n";
    }
    table += "<tr><th>Checksum</th>";
    for (const ComparedFile& file : comparison.files) {
        bool verified = file.results.checksum == ChecksumStatus::Verified;
        table += Cell(ChecksumStatusText(file.results.checksum), verified ? nullptr : "mismatch");
    }
    return table + "</tr>\n</tbody>\n</table>\n";
}

std::string Marks(const ComparedFile& file, int test) {
    if (test < 0 || !file.evidence.present) return "";
    std::string marks = VerdictMarks(file.evidence.tests[test].verdicts);
    return marks.empty() ? "" : " <span class=\"marks\">" + HtmlEscape(marks) + "</span>";
}

std::string FiguresRow(const Comparison& comparison, const ComparisonRow& row) {
    std::string html = "<tr><th>" + HtmlEscape(row.label) + "</th>";
    if (row.test >= 0) html += Cell(row.unit);
    for (size_t file = 0; file < row.figures.size(); file++) {
        html += "<td class=\"figure\">" + HtmlEscape(FigureText(row.figures[file])) +
                Marks(comparison.files[file], row.test) + "</td>";
        if (file > 0) html += Cell(RatioText(row.ratios[file]), "ratio");
    }
    return html + "</tr>\n";
}

std::string TreskTable(const Comparison& comparison) {
    std::string table =
        "<table id=\"tresk\">\n<thead>" + HeaderRow(comparison, "Score", {"ratio"}) + "</thead>\n<tbody>\n";
    for (const ComparisonRow& row : comparison.rows) {
        if (row.test < 0) table += FiguresRow(comparison, row);
    }
    return table + "</tbody>\n</table>\n";
}

std::string ResultsTable(const Comparison& comparison) {
    std::string header = HeaderRow(comparison, "Test", {"ratio"});
    header.insert(header.find("</th>") + 5, "<th>Unit</th>");
    std::string table = "<table id=\"results\">\n<thead>" + header + "</thead>\n<tbody>\n";
    for (const ComparisonRow& row : comparison.rows) {
        if (row.test >= 0) table += FiguresRow(comparison, row);
    }
    table += "</tbody>\n<tfoot>\n";
    for (int group = 0; group < NUM_COMPARISON_GROUPS; group++) {
        table += "<tr><th>Geometric mean, " + HtmlEscape(GROUP_NAMES[group]) + "</th><td></td>";
        for (size_t file = 0; file < comparison.files.size(); file++) {
            table += "<td></td>";
            if (file > 0) table += Cell(RatioText(comparison.geometricMeans[group][file]), "ratio");
        }
        table += "</tr>\n";
    }
    return table + "</tfoot>\n</table>\n";
}

std::string SubResultsTable(const Comparison& comparison) {
    std::string header = HeaderRow(comparison, "Sub-result", {"ratio"});
    header.insert(header.find("</th>") + 5, "<th>Unit</th>");
    std::string table = "<table id=\"sub-results\">\n<thead>" + header + "</thead>\n<tbody>\n";
    for (int test : {static_cast<int>(CPU_TEST_ENCRYPTION), static_cast<int>(CPU_TEST_SIMD)}) {
        const TestDescriptor& descriptor = TEST_CATALOG[test];
        for (int k = 0; k < descriptor.subResultCount; k++) {
            const SubResultDescriptor& sub = descriptor.subResults[k];
            table += "<tr><th>" + HtmlEscape(std::string(descriptor.name) + ": " + sub.label) + "</th>" +
                     Cell(descriptor.unitText);
            double reference = SubResultsOf(comparison.files[0].results, test)[sub.slot];
            for (size_t file = 0; file < comparison.files.size(); file++) {
                double figure = SubResultsOf(comparison.files[file].results, test)[sub.slot];
                table += Cell(FigureText(figure / descriptor.displayDivisor), "figure");
                if (file > 0) table += Cell(RatioText(RatioToReference(reference, figure, false)), "ratio");
            }
            table += "</tr>\n";
        }
    }
    return table + "</tbody>\n</table>\n";
}

std::string RunsText(const std::vector<double>& runs) {
    std::string text;
    for (double run : runs) text += (text.empty() ? "" : ", ") + FigureText(run);
    return text;
}

std::string EvidenceTable(size_t fileIndex, const ComparedFile& file) {
    std::string table = "<h3>" + FileLabel(fileIndex) + " " + HtmlEscape(file.results.path) +
                        "</h3>\n<table class=\"evidence\">\n<thead><tr><th>Test</th><th>Verdicts</th><th>Runs</th>"
                        "<th>Median</th><th>Minimum</th><th>Maximum</th><th>CV %</th></tr></thead>\n<tbody>\n";
    for (const TestDescriptor& descriptor : TEST_CATALOG) {
        const TestEvidence& evidence = file.evidence.tests[descriptor.number];
        std::string verdicts;
        for (const std::string& verdict : evidence.verdicts) verdicts += (verdicts.empty() ? "" : ", ") + verdict;
        table += "<tr><th>" + HtmlEscape(descriptor.name) + "</th>" + Cell(verdicts) +
                 Cell(RunsText(evidence.iterations), "figure");
        if (evidence.hasSpread) {
            const IterationSpread& spread = evidence.spread;
            table += Cell(FigureText(spread.median), "figure") + Cell(FigureText(spread.minimum), "figure") +
                     Cell(FigureText(spread.maximum), "figure") + Cell(RatioText(spread.cvPercent), "figure");
        } else {
            table += "<td></td><td></td><td></td><td></td>";
        }
        table += "</tr>\n";
    }
    return table + "</tbody>\n</table>\n";
}

std::string EvidenceSection(const Comparison& comparison) {
    std::string section;
    for (size_t file = 0; file < comparison.files.size(); file++) {
        if (comparison.files[file].evidence.present) section += EvidenceTable(file, comparison.files[file]);
    }
    if (section.empty()) return "";
    std::string legend;
    for (const VerdictMark& mark : VERDICT_MARKS) {
        legend += (legend.empty() ? "" : ", ") + std::string(mark.mark) + " " + mark.verdict;
    }
    return "<h2>Evidence</h2>\n<p class=\"note\">Marks beside the figures: " + HtmlEscape(legend) +
           ". Figures of the runs are in the units of the results table.</p>\n" + section;
}

// What the charts draw, embedded as JSON. '<', '>' and '&' are written as
// escapes, so no text from a file can end the script element.
std::string ChartData(const Comparison& comparison) {
    json data{{"files", json::array()}, {"tresk", json::array()}, {"groups", json::array()}};
    for (size_t file = 0; file < comparison.files.size(); file++) {
        const StoredResults& results = comparison.files[file].results;
        data["files"].push_back({{"label", FileLabel(file) + " " + ProcessorModel(results.machine) + " (" +
                                               TimeStampText(results.timeStamp) + ")"}});
    }
    json canvases[NUM_COMPARISON_GROUPS] = {"chart-cpu", "chart-memory"};
    json groups[NUM_COMPARISON_GROUPS];
    for (int group = 0; group < NUM_COMPARISON_GROUPS; group++) {
        groups[group] = {{"canvas", canvases[group]},
                         {"title", std::string(GROUP_NAMES[group]) + ": ratio to #1 (above 1 is better)"},
                         {"tests", json::array()},
                         {"ratios", json::array()}};
        for (size_t file = 0; file < comparison.files.size(); file++) groups[group]["ratios"].push_back(json::array());
    }
    for (size_t file = 0; file < comparison.files.size(); file++) data["tresk"].push_back(json::array());
    json full = ComparisonJson(comparison);
    for (size_t r = 0; r < comparison.rows.size(); r++) {
        const ComparisonRow& row = comparison.rows[r];
        for (size_t file = 0; file < comparison.files.size(); file++) {
            if (row.test < 0) {
                data["tresk"][file].push_back(full["rows"][r]["figures"][file]);
            } else {
                groups[row.group]["ratios"][file].push_back(full["rows"][r]["ratios"][file]);
            }
        }
        if (row.test >= 0) groups[row.group]["tests"].push_back(row.label);
    }
    for (const json& group : groups) data["groups"].push_back(group);
    std::string text = data.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string safe;
    for (char c : text) {
        if (c == '<')
            safe += "\\u003c";
        else if (c == '>')
            safe += "\\u003e";
        else if (c == '&')
            safe += "\\u0026";
        else
            safe += c;
    }
    return safe;
}

std::string Charts() {
    return "<div class=\"charts\">\n"
           "<div class=\"chart\"><canvas id=\"chart-tresk\"></canvas></div>\n"
           "<div class=\"chart\"><canvas id=\"chart-cpu\"></canvas></div>\n"
           "<div class=\"chart\"><canvas id=\"chart-memory\"></canvas></div>\n"
           "</div>\n";
}

bool ContainsScriptEnd(const std::string& text) {
    std::string lower(text.size(), ' ');
    std::transform(text.begin(), text.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("</script") != std::string::npos;
}

}  // namespace

std::string HtmlEscape(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string HtmlReport(const Comparison& comparison, const std::string& chartJs) {
    std::string version = std::to_string(PROGRAM_MAJOR_VERSION) + "." + std::to_string(PROGRAM_MINOR_VERSION) +
                          " build " + std::to_string(PROGRAM_BUILD);
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>Zorvath Ombrix results</title>\n<style>" +
           std::string(STYLE) + "</style>\n</head>\n<body>\n<h1>Zorvath Ombrix results</h1>\n" + "<p class=\"note\">" +
           std::to_string(comparison.files.size()) + " results file(s), written by Zorvath Ombrix Linux " + version +
           ". Ratios are to #1; above 1 is better for every test (for latency the shorter time).</p>\n" +
           "<h2>Machines</h2>\n" + MachineTable(comparison) + "<h2>Tresk scores</h2>\n" + TreskTable(comparison) +
           "<h2>Charts</h2>\n" + Charts() + "<h2>Results</h2>\n" + ResultsTable(comparison) + "<h2>Sub-results</h2>\n" +
           SubResultsTable(comparison) + EvidenceSection(comparison) + "<script>" + chartJs +
           "</script>\n<script type=\"application/json\" id=\"ombrix-data\">" + ChartData(comparison) +
           "</script>\n<script>" + CHART_SCRIPT + "</script>\n</body>\n</html>\n";
}

bool WriteHtmlReport(const Comparison& comparison, const std::string& outPath, const std::string& chartJsPath,
                     std::string& error) {
    std::ifstream library(chartJsPath, std::ios::binary);
    if (!library.is_open()) {
        error = "cannot read the chart library '" + chartJsPath + "': " + std::strerror(errno) +
                " (Debian package libjs-chart.js)";
        return false;
    }
    std::string chartJs((std::istreambuf_iterator<char>(library)), std::istreambuf_iterator<char>());
    if (ContainsScriptEnd(chartJs)) {
        error = "the chart library '" + chartJsPath + "' cannot be inlined: it contains an end of script";
        return false;
    }
    ReplacementFile file(outPath);
    std::string reason;
    if (!file.Open(reason) || !file.Commit(HtmlReport(comparison, chartJs), reason)) {
        error = "cannot write the report '" + outPath + "': " + reason;
        return false;
    }
    return true;
}
