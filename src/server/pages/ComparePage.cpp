#include <string>

#include "compare/Comparison.h"
#include "html/Elements.h"
#include "report/ComparisonHtml.h"
#include "server/pages/PageAddresses.h"
#include "server/pages/PageLayout.h"
#include "server/pages/Pages.h"

namespace {

std::string ResultLabel(const std::vector<ResultRecord>& records, size_t file) {
    return FileColumn(file) + " " + DisplayId(records[file].dbId, records[file].filenameSalt);
}

// The head of a table: the leading headings, then per result its column (a
// link to its page) and, from the second on, the ratio to the first.
std::string HeadRow(const std::vector<ResultRecord>& records, const std::vector<std::string>& leading,
                    bool ratioColumns) {
    std::string row = "<tr>";
    for (const std::string& heading : leading) row += HeadCell(heading);
    for (size_t file = 0; file < records.size(); file++) {
        row += "<th>" + Link(DisplayAddress(records[file]), ResultLabel(records, file)) + "</th>";
        if (ratioColumns && file > 0) row += HeadCell("ratio");
    }
    return row + "</tr>";
}

std::string MachinesTable(const std::vector<ResultRecord>& records) {
    std::string html = "<tr>" + HeadCell("Processor model");
    for (const ResultRecord& record : records) {
        html += "<td>" + Link(ProcessorAddress(record.processorModel), record.processorModel) + "</td>";
    }
    html += "</tr>\n";
    for (const MachineRow& row : MachineRows()) {
        html += "<tr>" + HeadCell(row.label);
        for (const ResultRecord& record : records) html += Cell(row.describe(record));
        html += "</tr>\n";
    }
    return ScrollingTable("machines", HeadRow(records, {""}, false), html);
}

std::vector<std::string> ChartLabels(const std::vector<ResultRecord>& records) {
    std::vector<std::string> labels;
    for (size_t file = 0; file < records.size(); file++) {
        labels.push_back(ResultLabel(records, file) + " " + records[file].processorModel);
    }
    return labels;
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
        MachinesTable(records) + "<h2>Tresk scores</h2>\n" +
        ScrollingTable("tresk", HeadRow(records, {"Score"}, true), TreskRows(comparison)) + "<h2>Charts</h2>\n" +
        "<div class=\"charts wide\">\n" + ComparisonCanvases() + "</div>\n<h2>Results</h2>\n" +
        ScrollingTable("results", HeadRow(records, {"Test", "Unit"}, true),
                       TestRows(comparison) + GeometricMeanRows(comparison)) +
        "<h2>Sub-results</h2>\n" +
        ScrollingTable("sub-results", HeadRow(records, {"Sub-result", "Unit"}, true), SubResultRows(comparison));
    return HtmlPage("Compare " + std::to_string(records.size()) + " results", body,
                    ComparisonCharts(comparison, ChartLabels(records)));
}
