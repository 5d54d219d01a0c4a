/*
 * Builds the page of one stored result as a single HTML string: its machine, its scores and tests
 * beside the medians of its processor model, its sub-results, and ways to compare it. DisplayPage
 * joins the sections in page order, handing each builder what it needs of the record, the medians
 * and the model's other results. The builders keep no state between calls and load nothing from
 * the store themselves. The bar chart travels apart from the body: the body holds its canvas, and
 * HtmlPage gets its data as JSON.
 */
#include <string>

#include "compare/Comparison.h"
#include "compare/ComparisonText.h"
#include "html/Charts.h"
#include "html/Elements.h"
#include "html/Escape.h"
#include "html/ScriptJson.h"
#include "results/ServiceAddresses.h"
#include "results/TestCatalog.h"
#include "server/pages/EvidenceHtml.h"
#include "server/pages/PageAddresses.h"
#include "server/pages/PageLayout.h"
#include "server/pages/Pages.h"

namespace {

using nlohmann::json;

// Names both the canvas in the body and the chart's data; the two belong together only as long as
// they carry the same id.
const char RATIO_CHART_ID[] = "chart-ratio-to-median";

// The rows between the model and the kinds come from MachineRows(), which the comparison page also
// uses, so a row added there appears on both pages.
std::string MachineTable(const ResultRecord& record) {
    std::string html = "<tr>" + HeadCell("Processor model") + "<td>" +
                       Link(ProcessorAddress(record.processorModel), record.processorModel) + "</td></tr>\n";
    for (const MachineRow& row : MachineRows()) {
        html += "<tr>" + HeadCell(row.label) + Cell(row.describe(record)) + "</tr>\n";
    }
    // With no kinds recorded the row is left out, not shown blank.
    if (!record.evidence.processorKinds.empty()) {
        html += "<tr>" + HeadCell("Processor kinds") + Cell(record.evidence.processorKinds) + "</tr>\n";
    }
    html += "<tr>" + HeadCell("Registered") + Cell(RegisteredText(record.registeredAt)) + "</tr>\n";
    return ScrollingTable("machine", "", html);
}

// One result in the Clean scope gives "Median of the model (1 clean result)"; twelve in another
// scope give "(12 results)", and none gives the plural too.
std::string MedianHead(const ProcessorMedians& medians) {
    const char* kind = medians.scope == ResultScope::Clean ? " clean" : "";
    return "Median of the model (" + std::to_string(medians.resultCount) + kind +
           (medians.resultCount == 1 ? " result)" : " results)");
}

// Why an implausible result is left out of its model's figures; nothing for a plausible one.
std::string ImplausibleNote(const ResultRecord& record) {
    if (!record.implausible) return "";
    return "<p class=\"implausible\" id=\"implausible\">Implausible: " + HtmlEscape(record.implausibleReason) +
           ". The result is kept and shown, but left out of its model's medians, distribution and history.</p>\n";
}

// A figure beside the model's median and the ratio of the two.
std::string FigureCells(double figure, double median, bool haveMedian, double ratio) {
    // The dash stands in for the median alone; the ratio goes through RatioText whether or not
    // there is a median.
    return Cell(FigureText(figure), "figure") + Cell(haveMedian ? FigureText(median) : "-", "figure") +
           Cell(RatioText(ratio), "ratio");
}

std::string ScoresTable(const ResultRecord& record, const ProcessorMedians& medians) {
    // A count of zero means that no result stands behind the medians, so their column shows dashes
    // instead of numbers.
    bool haveMedian = medians.resultCount > 0;
    std::string head = "<tr>" + HeadCell("Score") + HeadCell("Result") + HeadCell(MedianHead(medians)) +
                       HeadCell("Ratio to median") + "</tr>";
    std::string rows;
    for (const TestGroupDescriptor& group : TEST_GROUPS) {
        double score = GroupScore(record.results, group.number);
        double median = GroupMedian(medians, group.number);
        // The median goes in first, as the reference; false because a higher score is the better
        // one in every group.
        rows += "<tr>" + HeadCell(group.scoreName) +
                FigureCells(score, median, haveMedian, RatioToReference(median, score, false)) + "</tr>\n";
    }
    return ScrollingTable("scores", head, rows);
}

// Works on the stored figures, not the displayed ones: a test's displayDivisor would cancel out of
// the ratio. LowerIsBetter turns the ratio round for times, so that above 1 means better for every
// test: a latency of 80 against a median of 100 comes out above 1, as does a throughput of 120.
double RatioToMedian(const ResultRecord& record, const ProcessorMedians& medians, int test) {
    return RatioToReference(medians.testResults[test], record.results.testResults[test], LowerIsBetter(test));
}

std::string ResultsTable(const ResultRecord& record, const ProcessorMedians& medians) {
    bool haveMedian = medians.resultCount > 0;
    std::string head = "<tr>" + HeadCell("Test") + HeadCell("Result") + HeadCell(MedianHead(medians)) +
                       HeadCell("Ratio to median") + HeadCell("Unit") + HeadCell("Verdict") + HeadCell("Runs") +
                       "</tr>";
    std::string rows;
    for (const TestDescriptor& test : TEST_CATALOG) {
        // Cells must follow the order of the headings; FigureCells fills three of them (result,
        // median, ratio). Result and median are divided alike, so with a divisor of 1000 a stored
        // 52000 shows as 52.
        rows += "<tr>" + HeadCell(test.name) +
                FigureCells(record.results.testResults[test.number] / test.displayDivisor,
                            medians.testResults[test.number] / test.displayDivisor, haveMedian,
                            RatioToMedian(record, medians, test.number)) +
                Cell(test.unitText) + VerdictCell(record.evidence, test.number) +
                RunsCell(record.evidence, test.number) + "</tr>\n";
    }
    return ScrollingTable("results", head, rows);
}

std::string SubResultsTable(const ResultRecord& record) {
    std::string head = "<tr>" + HeadCell("Sub-result") + HeadCell("Result") + HeadCell("Unit") + "</tr>";
    std::string rows;
    for (const TestDescriptor& test : TEST_CATALOG) {
        const double* figures = SubResultsOf(record.results, test.number);
        for (int k = 0; k < test.subResultCount; k++) {
            // k only walks the descriptors; a figure's place in the array is its slot, which need
            // not equal k. Divisor and unit are those of the whole test.
            const SubResultDescriptor& sub = test.subResults[k];
            rows += "<tr>" + HeadCell(std::string(test.name) + ": " + sub.label) +
                    Cell(FigureText(figures[sub.slot] / test.displayDivisor), "figure") + Cell(test.unitText) +
                    "</tr>\n";
        }
    }
    return ScrollingTable("sub-results", head, rows);
}

json RatioChart(const ResultRecord& record, const ProcessorMedians& medians) {
    json labels = json::array();
    json ratios = json::array();
    // Labels and ratios are matched by position, so each test must add one entry to both, even
    // where it has no useful ratio.
    for (const TestDescriptor& test : TEST_CATALOG) {
        labels.push_back(test.name);
        ratios.push_back(JsonNumber(RatioToMedian(record, medians, test.number)));
    }
    // One dataset: the outer braces are the array's list, the next pair makes an object, and the
    // innermost are its two name and value pairs.
    json datasets = json::array({{{"label", "Ratio to the median of " + record.processorModel}, {"data", ratios}}});
    return BarChart(RATIO_CHART_ID, "Ratio to the model's median (above 1 is better)", labels, datasets, true);
}

std::string CompareSection(const ResultRecord& record, const std::vector<ResultRecord>& sameModel) {
    std::string ownId = DisplayId(record.dbId, record.filenameSalt);
    // This result goes first because ComparePage takes the first of its records as #1, the one the
    // ratios are to.
    std::vector<std::string> ids{ownId};
    for (const ResultRecord& other : sameModel) {
        std::string id = DisplayId(other.dbId, other.filenameSalt);
        // The list may hold this result itself, which is skipped by its id. Its own entry counts
        // towards the limit, so a limit of 8 would leave room for 7 others, the earliest in the
        // list.
        if (id != ownId && ids.size() < MAX_COMPARED_RESULTS) ids.push_back(id);
    }
    std::string html = "<h2>Compare</h2>\n";
    // Without another result of the model there is nothing to link to, but the form below is still
    // shown, for ids of other models.
    if (ids.size() > 1) {
        size_t others = ids.size() - 1;
        html += "<p>" +
                Link(CompareAddress(ids), "Compare with " + std::to_string(others) +
                                              (others == 1 ? " other result of " : " other results of ") +
                                              record.processorModel) +
                "</p>\n";
    }
    const ServiceAddress& compare = AddressOf(ROUTE_COMPARE);
    // The field starts with this result's id and a comma, so the reader only has to add the
    // others.
    return html + "<form action=\"" + HtmlEscape(compare.path) + "\" method=\"get\"><label>Display ids, 2 to " +
           std::to_string(MAX_COMPARED_RESULTS) + ", separated by commas<input type=\"text\" name=\"" +
           HtmlEscape(compare.field) + "\" size=\"40\" value=\"" + HtmlEscape(ownId + ",") + "\"></label>" +
           "<button type=\"submit\">Compare</button></form>\n";
}

}  // namespace

// The medians and sameModel must belong to the record's own processor model: the page's texts say
// so and nothing here checks it.
std::string DisplayPage(const ResultRecord& record, const ProcessorMedians& medians,
                        const std::vector<ResultRecord>& sameModel) {
    std::string body =
        "<p class=\"note\">" +
        Link(ProcessorAddress(record.processorModel), "All results of " + record.processorModel + " and their spread") +
        "</p>\n" + ImplausibleNote(record) + "<h2>Machine</h2>\n" + MachineTable(record) + "<h2>Scores</h2>\n" +
        ScoresTable(record, medians) + "<h2>Results</h2>\n" + ResultsTable(record, medians) +
        EvidenceSummary(record.evidence) +
        "<p class=\"note\">Ratios above 1 are better than the model's median; for Memory Latency the shorter time "
        "is the better one.</p>\n" +
        "<h2>Sub-results</h2>\n" + SubResultsTable(record) + "<h2>Against the model's median</h2>\n" +
        ChartCanvas(RATIO_CHART_ID, true) + CompareSection(record, sameModel);
    std::string title = "Result " + DisplayId(record.dbId, record.filenameSalt) + ": " + record.processorModel;
    return HtmlPage(title, body, json::array({RatioChart(record, medians)}));
}
