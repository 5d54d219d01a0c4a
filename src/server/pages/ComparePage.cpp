#include <string>

#include "compare/Comparison.h"
#include "compare/ComparisonText.h"
#include "report/HtmlReport.h"
#include "results/TestCatalog.h"
#include "server/pages/PageLayout.h"
#include "server/pages/Pages.h"

namespace {

using nlohmann::json;

const char TRESK_CHART_ID[] = "chart-tresk";
const char* const GROUP_CHART_IDS[NUM_COMPARISON_GROUPS] = {"chart-cpu", "chart-memory"};

std::string Column(size_t file) { return "#" + std::to_string(file + 1); }

// The head of a table: the first heading, then per result its column (a
// link to its page) and, from the second on, the ratio to the first.
std::string HeadRow(const std::vector<ResultRecord>& records, const std::vector<std::string>& leading,
                    bool ratioColumns) {
    std::string row = "<tr>";
    for (const std::string& heading : leading) row += HeadCell(heading);
    for (size_t file = 0; file < records.size(); file++) {
        const ResultRecord& record = records[file];
        row += "<th>" + Link(DisplayAddress(record), Column(file) + " " + DisplayId(record.dbId, record.filenameSalt)) +
               "</th>";
        if (ratioColumns && file > 0) row += HeadCell("ratio");
    }
    return row + "</tr>";
}

std::string MachinesTable(const std::vector<ResultRecord>& records) {
    using Describe = std::string (*)(const ResultRecord&);
    const std::pair<const char*, Describe> rows[] = {
        {"Processor", [](const ResultRecord& r) { return r.results.machine.processor; }},
        {"Manufacturer", [](const ResultRecord& r) { return r.results.machine.manufacturer; }},
        {"Device", [](const ResultRecord& r) { return r.results.machine.device; }},
        {"Operating system", [](const ResultRecord& r) { return r.results.machine.os; }},
        {"Kernel", [](const ResultRecord& r) { return r.results.machine.kernel; }},
        {"Architecture", [](const ResultRecord& r) { return r.results.machine.architecture; }},
        {"Sockets / cores / logical processors",
         [](const ResultRecord& r) {
             const MachineDescription& m = r.results.machine;
             return std::to_string(m.numSockets) + " / " + std::to_string(m.numCores) + " / " +
                    std::to_string(m.numLogicals);
         }},
        {"Clock", [](const ResultRecord& r) { return std::to_string(r.results.machine.cpuFrequency) + " MHz"; }},
        {"Memory", [](const ResultRecord& r) { return std::to_string(r.results.machine.memory) + " MiB"; }},
        {"Test processes", [](const ResultRecord& r) { return std::to_string(r.results.numTestProcesses); }},
        {"Run at", [](const ResultRecord& r) { return TimeStampText(r.results.timeStamp); }},
    };
    std::string html = "<tr>" + HeadCell("Processor model");
    for (const ResultRecord& record : records) {
        html += "<td>" + Link(ProcessorAddress(record.processorModel), record.processorModel) + "</td>";
    }
    html += "</tr>\n";
    for (const auto& row : rows) {
        html += "<tr>" + HeadCell(row.first);
        for (const ResultRecord& record : records) html += Cell(row.second(record));
        html += "</tr>\n";
    }
    return ScrollingTable("machines", HeadRow(records, {""}, false), html);
}

std::string FiguresRow(const ComparisonRow& row) {
    std::string html = "<tr>" + HeadCell(row.label);
    if (row.test >= 0) html += Cell(row.unit);
    for (size_t file = 0; file < row.figures.size(); file++) {
        html += Cell(FigureText(row.figures[file]), "figure");
        if (file > 0) html += Cell(RatioText(row.ratios[file]), "ratio");
    }
    return html + "</tr>\n";
}

std::string TreskTable(const Comparison& comparison, const std::vector<ResultRecord>& records) {
    std::string rows;
    for (const ComparisonRow& row : comparison.rows) {
        if (row.test < 0) rows += FiguresRow(row);
    }
    return ScrollingTable("tresk", HeadRow(records, {"Score"}, true), rows);
}

std::string ResultsTable(const Comparison& comparison, const std::vector<ResultRecord>& records) {
    std::string rows;
    for (const ComparisonRow& row : comparison.rows) {
        if (row.test >= 0) rows += FiguresRow(row);
    }
    for (int group = 0; group < NUM_COMPARISON_GROUPS; group++) {
        rows += "<tr class=\"mean\">" + HeadCell(std::string("Geometric mean, ") + GROUP_NAMES[group]) + Cell("");
        for (size_t file = 0; file < records.size(); file++) {
            rows += Cell("");
            if (file > 0) rows += Cell(RatioText(comparison.geometricMeans[group][file]), "ratio");
        }
        rows += "</tr>\n";
    }
    return ScrollingTable("results", HeadRow(records, {"Test", "Unit"}, true), rows);
}

std::string SubResultsTable(const std::vector<ResultRecord>& records) {
    std::string rows;
    for (const TestDescriptor& test : TEST_CATALOG) {
        for (int k = 0; k < test.subResultCount; k++) {
            const SubResultDescriptor& sub = test.subResults[k];
            rows += "<tr>" + HeadCell(std::string(test.name) + ": " + sub.label) + Cell(test.unitText);
            double reference = SubResultsOf(records[0].results, test.number)[sub.slot];
            for (size_t file = 0; file < records.size(); file++) {
                double figure = SubResultsOf(records[file].results, test.number)[sub.slot];
                rows += Cell(FigureText(figure / test.displayDivisor), "figure");
                if (file > 0) rows += Cell(RatioText(RatioToReference(reference, figure, false)), "ratio");
            }
            rows += "</tr>\n";
        }
    }
    return ScrollingTable("sub-results", HeadRow(records, {"Sub-result", "Unit"}, true), rows);
}

json Charts(const Comparison& comparison, const std::vector<ResultRecord>& records) {
    json tresk = json::array();
    json groups[NUM_COMPARISON_GROUPS] = {json::array(), json::array()};
    json groupLabels[NUM_COMPARISON_GROUPS] = {json::array(), json::array()};
    for (size_t file = 0; file < records.size(); file++) {
        const ResultRecord& record = records[file];
        std::string label =
            Column(file) + " " + DisplayId(record.dbId, record.filenameSalt) + " " + record.processorModel;
        tresk.push_back({{"label", label}, {"data", json::array()}});
        for (json& group : groups) group.push_back({{"label", label}, {"data", json::array()}});
    }
    for (const ComparisonRow& row : comparison.rows) {
        if (row.test >= 0) groupLabels[row.group].push_back(row.label);
        for (size_t file = 0; file < records.size(); file++) {
            if (row.test < 0) {
                tresk[file]["data"].push_back(JsonNumber(row.figures[file]));
            } else {
                groups[row.group][file]["data"].push_back(JsonNumber(row.ratios[file]));
            }
        }
    }
    json charts = json::array({BarChart(TRESK_CHART_ID, "Tresk scores", {"CPU Tresk", "Memory Tresk"}, tresk, false)});
    for (int group = 0; group < NUM_COMPARISON_GROUPS; group++) {
        charts.push_back(BarChart(GROUP_CHART_IDS[group],
                                  std::string(GROUP_NAMES[group]) + ": ratio to #1 (above 1 is better)",
                                  groupLabels[group], groups[group], false));
    }
    return charts;
}

}  // namespace

std::string ComparePage(const std::vector<ResultRecord>& records) {
    if (records.size() < MIN_COMPARED_RESULTS || records.size() > MAX_COMPARED_RESULTS) {
        return MessagePage(400, "A comparison shows " + std::to_string(MIN_COMPARED_RESULTS) + " to " +
                                    std::to_string(MAX_COMPARED_RESULTS) + " results.");
    }
    std::vector<ComparedFile> files;
    for (const ResultRecord& record : records) files.push_back({record.results, {}});
    Comparison comparison = CompareFiles(files);
    std::string body =
        "<p class=\"note\">Ratios are to #1; above 1 is better for every test (for Memory Latency the shorter "
        "time).</p>\n<h2>Machines</h2>\n" +
        MachinesTable(records) + "<h2>Tresk scores</h2>\n" + TreskTable(comparison, records) + "<h2>Charts</h2>\n" +
        "<div class=\"charts wide\">\n" + ChartCanvas(TRESK_CHART_ID, false) + ChartCanvas(GROUP_CHART_IDS[0], false) +
        ChartCanvas(GROUP_CHART_IDS[1], false) + "</div>\n<h2>Results</h2>\n" + ResultsTable(comparison, records) +
        "<h2>Sub-results</h2>\n" + SubResultsTable(records);
    return HtmlPage("Compare " + std::to_string(records.size()) + " results", body, Charts(comparison, records));
}
