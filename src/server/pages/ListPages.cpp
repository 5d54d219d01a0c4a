/*
 * Renders the pages that list results and processor models: the latest results with search and
 * paging, the table of models, and the page of one model. ResultsList serves both the first and
 * the last of these. For a model's page, ProcessorScope first turns the request's field into a
 * scope; ProcessorPage then only describes that scope, so its medians, histograms and history must
 * already be taken over it. That page collects its charts in one JSON array, distributions first
 * and history after, and hands them to HtmlPage with the finished body.
 */
#include <string>

#include "compare/ComparisonText.h"
#include "html/Charts.h"
#include "html/Elements.h"
#include "html/Escape.h"
#include "results/ServiceAddresses.h"
#include "results/TestCatalog.h"
#include "server/pages/EvidenceHtml.h"
#include "server/pages/HistoryHtml.h"
#include "server/pages/PageAddresses.h"
#include "server/pages/PageLayout.h"
#include "server/pages/Pages.h"

namespace {

using nlohmann::json;

// The distribution chart of each group's score, by TEST_GROUP.
const char* const DISTRIBUTION_CHART_IDS[NUM_TEST_GROUPS] = {"chart-cpu-tresk", "chart-memory-tresk"};

// " implausible", its reason in the title, after an implausible result's link.
std::string ImplausibleMark(const ResultRecord& record) {
    // The mark begins with a space because it directly follows the result's link; a plausible
    // result adds nothing.
    if (!record.implausible) return "";
    return " <span class=\"implausible\" title=\"" + HtmlEscape(record.implausibleReason) + "\">implausible</span>";
}

std::string ResultsList(const std::string& id, const std::vector<ResultRecord>& records) {
    std::string head = "<tr>" + HeadCell("Result") + HeadCell("Processor model") + HeadCell("Operating system") +
                       HeadCell("Cores") + HeadCell("Run at");
    // The score columns follow the order of TEST_GROUPS, and the loop for each row must walk the
    // same table to stay under its headings.
    for (const TestGroupDescriptor& group : TEST_GROUPS) head += HeadCell(group.scoreName);
    std::string rows;
    for (const ResultRecord& record : records) {
        const StoredResults& results = record.results;
        rows += "<tr><td>" + Link(DisplayAddress(record), DisplayId(record.dbId, record.filenameSalt)) +
                ImplausibleMark(record) + "</td><td>" +
                Link(ProcessorAddress(record.processorModel), record.processorModel) + "</td>" +
                Cell(results.machine.os) + Cell(std::to_string(results.machine.numCores), "figure") +
                Cell(RunAtText(results.timeStamp));
        for (const TestGroupDescriptor& group : TEST_GROUPS) {
            rows += Cell(FigureText(GroupScore(results, group.number)), "figure");
        }
        rows += "</tr>\n";
    }
    return ScrollingTable(id, head + "</tr>", rows);
}

// Only the value is escaped, since it can come from a search; name, label and type go in as they
// are and must be fixed text from the code.
std::string TextField(const char* name, const char* label, const char* type, const std::string& value) {
    // The type is made a std::string first, because comparing two char pointers would compare
    // addresses and not text.
    std::string placeholder = std::string(type) == "date" ? " placeholder=\"YYYY-MM-DD\"" : "";
    return std::string("<label>") + label + "<input type=\"" + type + "\" name=\"" + name + "\" value=\"" +
           HtmlEscape(value) + "\"" + placeholder + "></label>";
}

// The fields are filled from the current filter, so a search stays visible and can be refined. The
// form uses GET, which puts the search in the page's address; Clear links to the same path without
// any fields.
std::string SearchForm(const ResultFilter& filter) {
    const std::string latest = AddressOf(ROUTE_LATEST).path;
    return "<form action=\"" + HtmlEscape(latest) + "\" method=\"get\" id=\"search\">" +
           TextField(PROCESSOR_FIELD, "Processor model", "text", filter.processorModel) +
           TextField(OS_FIELD, "Operating system", "text", filter.os) +
           TextField(FROM_FIELD, "From", "date", DateFieldText(filter.fromTimeStamp)) +
           TextField(TO_FIELD, "To", "date", DateFieldText(filter.toTimeStamp)) +
           "<button type=\"submit\">Search</button> " + Link(latest, "Clear") + "</form>\n";
}

int64_t PageCount(int64_t total, int64_t pageSize) {
    // Nothing found still makes one page, so the summary never reads "page 1 of 0". The same test
    // keeps a page size of zero out of the division below.
    if (pageSize <= 0 || total <= 0) return 1;
    // Adding pageSize - 1 rounds up: 101 results at 50 a page give 150 / 50 = 3 pages, the last
    // with a single result.
    return (total + pageSize - 1) / pageSize;
}

// Each link carries the filter, so paging stays within the search. The first page gets no First or
// Newer, the last no Older or Last, and a single page gets no navigation element at all.
std::string PagingLinks(const ResultFilter& filter, int64_t page, int64_t pages) {
    std::string links;
    if (page > 1) links += Link(LatestAddress(filter, 1), "First") + Link(LatestAddress(filter, page - 1), "Newer");
    if (page < pages)
        links += Link(LatestAddress(filter, page + 1), "Older") + Link(LatestAddress(filter, pages), "Last");
    return links.empty() ? "" : "<nav class=\"paging\">" + links + "</nav>\n";
}

// Only a count of exactly 1 takes the singular, so zero reads as "0 results".
std::string Plural(int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string BinLabel(const Histogram& histogram, size_t bin) {
    if (histogram.high <= histogram.low) return FigureText(histogram.low);  // all alike: one bar
    // Bins are equally wide, so from 100 to 200 with 4 bins the width is 25 and bin 1 reads "125
    // to 150". One bin's upper edge is the next one's lower edge.
    double width = (histogram.high - histogram.low) / static_cast<double>(histogram.counts.size());
    return FigureText(histogram.low + width * bin) + " to " + FigureText(histogram.low + width * (bin + 1));
}

json HistogramChart(const char* canvasId, const char* scoreName, const Histogram& histogram) {
    json labels = json::array();
    json counts = json::array();
    // Labels and counts are filled in the same pass, so each bar keeps its own range.
    for (size_t bin = 0; bin < histogram.counts.size(); bin++) {
        labels.push_back(BinLabel(histogram, bin));
        counts.push_back(histogram.counts[bin]);
    }
    json chart = BarChart(canvasId, std::string(scoreName) + ": results per range", labels,
                          json::array({{{"label", "Results"}, {"data", counts}}}), false);
    chart["whole_numbers"] = true;  // counts of results
    return chart;
}

std::string MediansTable(const ProcessorMedians& medians) {
    std::string head = "<tr>" + HeadCell("") + HeadCell("Median") + HeadCell("Unit") + "</tr>";
    std::string rows;
    for (const TestGroupDescriptor& group : TEST_GROUPS) {
        // A group's median is shown as it is and has no unit, so its last cell is left empty to
        // keep three columns.
        rows += "<tr>" + HeadCell(group.scoreName) + Cell(FigureText(GroupMedian(medians, group.number)), "figure") +
                Cell("") + "</tr>\n";
    }
    for (const TestDescriptor& test : TEST_CATALOG) {
        rows += "<tr>" + HeadCell(test.name) +
                Cell(FigureText(medians.testResults[test.number] / test.displayDivisor), "figure") +
                Cell(test.unitText) + "</tr>\n";
    }
    return ScrollingTable("medians", head, rows);
}

// "the 14 clean results of 23 (every test judged clean)" or "all 20
// results": which results a model's figures are over.
std::string ScopeWords(ResultScope scope, const ModelVerdicts& verdicts) {
    int64_t inScope = CountInScope(verdicts, scope);
    std::string total = std::to_string(verdicts.resultCount);
    if (scope == ResultScope::Clean) {
        return "the " + Plural(inScope, "clean result", "clean results") + " of " + total +
               " (every test judged clean)";
    }
    // Outside the clean scope, a count below the total is worded as the plausible ones: 20 in
    // scope of 23 gives "the 20 plausible results of 23", and 23 of 23 gives "all 23 results".
    return inScope == verdicts.resultCount
               ? "all " + Plural(inScope, "result", "results")
               : "the " + Plural(inScope, "plausible result", "plausible results") + " of " + total;
}

// Which results the medians, charts and history are over, whether that is
// the model's basis (as on the processors list), with a link to the other choice.
std::string ScopeNote(const std::string& model, ResultScope scope, const ModelVerdicts& verdicts) {
    ResultScope basis = BasisOf(verdicts);
    ResultScope other = scope == ResultScope::Clean ? ResultScope::All : ResultScope::Clean;
    std::string note =
        "<p class=\"note\" id=\"scope\">Medians, distribution and history over " + ScopeWords(scope, verdicts) + ".";
    if (verdicts.implausible > 0) {
        note += " " + Plural(verdicts.implausible, "implausible result is", "implausible results are") + " left out.";
    }
    // The minimum number of clean results comes from the constant, but "a third" is written out
    // here and again in ProcessorsPage, so a change to that rule needs both texts changed.
    note += scope == basis ? " These are the model's figures wherever it is listed: over its clean results when at "
                             "least " +
                                 std::to_string(CLEAN_RESULTS_FOR_FILTER) +
                                 " of them are plausible and they are at least a third of its plausible results, "
                                 "over all of them otherwise."
                           : " The processors list takes this model's figures over " +
                                 std::string(basis == ResultScope::Clean ? "its clean results." : "all its results.");
    // The other scope is offered only if it has results, so the link does not lead to a page
    // without medians.
    if (CountInScope(verdicts, other) > 0) {
        note += " " + Link(ProcessorAddress(model, other), "Take " + ScopeWords(other, verdicts));
    }
    return note + "</p>\n";
}

// Takes ids from the front of the list up to the maximum for a comparison, and names the number
// taken, not the length of the list. With too few to compare it returns an empty string; the
// separator is part of the link's text, so none is left behind.
std::string CompareLatestLink(const std::vector<ResultRecord>& latest) {
    std::vector<std::string> ids;
    for (const ResultRecord& record : latest) {
        if (ids.size() < MAX_COMPARED_RESULTS) ids.push_back(DisplayId(record.dbId, record.filenameSalt));
    }
    if (ids.size() < MIN_COMPARED_RESULTS) return "";
    return " | " + Link(CompareAddress(ids), "Compare the latest " + std::to_string(ids.size()));
}

}  // namespace

// The records are those of one page, while total counts all that match the filter and decides the
// number of pages. A page number past the end thus shows no results but still has links back.
std::string LatestPage(const std::vector<ResultRecord>& records, const ResultFilter& filter, int64_t page,
                       int64_t pageSize, int64_t total) {
    int64_t pages = PageCount(total, pageSize);
    std::string body = SearchForm(filter) + "<p class=\"note\" id=\"summary\">" + Plural(total, "result", "results") +
                       ", page " + std::to_string(page) + " of " + std::to_string(pages) + "</p>\n";
    body += records.empty() ? "<p>No results on this page.</p>\n" : ResultsList("results-list", records);
    body += PagingLinks(filter, page, pages);
    return HtmlPage("Latest results", body);
}

std::string ProcessorsPage(const std::vector<ProcessorSummary>& processors) {
    std::string head = "<tr>" + HeadCell("Processor model") + HeadCell("Results");
    for (const TestGroupDescriptor& group : TEST_GROUPS) head += HeadCell(std::string("Median ") + group.scoreName);
    head += HeadCell("Medians over") + HeadCell("Implausible") + "</tr>";
    std::string rows;
    for (const ProcessorSummary& processor : processors) {
        rows += "<tr><td>" + Link(ProcessorAddress(processor.processorModel), processor.processorModel) + "</td>" +
                Cell(std::to_string(processor.resultCount), "figure");
        for (const TestGroupDescriptor& group : TEST_GROUPS) {
            rows += Cell(FigureText(GroupMedian(processor, group.number)), "figure");
        }
        // Says how many results the medians rest on and of which kind, such as "14 clean" or "20
        // plausible", since models in the same table can differ in this.
        rows += Cell(std::to_string(processor.basisCount) +
                     (processor.basis == ResultScope::Clean ? " clean" : " plausible")) +
                Cell(std::to_string(processor.implausible), "figure") + "</tr>\n";
    }
    std::string body =
        processors.empty()
            ? "<p>No results have been registered yet.</p>\n"
            : "<p class=\"note\" id=\"basis\">Each model's medians are over its clean results (every test judged "
              "clean) when at least " +
                  std::to_string(CLEAN_RESULTS_FOR_FILTER) +
                  " of them are plausible and they are at least a third of its plausible results, over all its "
                  "plausible results otherwise; results far outside their model's are implausible and left out.</p>\n" +
                  ScrollingTable("processors", head, rows);
    return HtmlPage("Processors", body);
}

// An empty field means the model's own basis, "1" its clean results and "0" all of them. Other
// text returns false and leaves scope unchanged, so the caller must check the return value before
// using it.
bool ProcessorScope(const std::string& cleanField, const ModelVerdicts& verdicts, ResultScope& scope) {
    if (cleanField.empty()) {
        scope = BasisOf(verdicts);
        return true;
    }
    if (cleanField != "0" && cleanField != "1") return false;
    scope = cleanField == "1" ? ResultScope::Clean : ResultScope::All;
    return true;
}

std::string ProcessorPage(const ProcessorMedians& medians, const Histogram& cpuTresk, const Histogram& memTresk,
                          const std::vector<ResultRecord>& latest, ResultScope scope, const ModelVerdicts& verdicts,
                          const ModelHistory& history) {
    // Only the processor model is set, so the link leads to the model's results without limits
    // from other search fields.
    ResultFilter ofModel;
    ofModel.processorModel = medians.processorModel;
    ModelVerdicts counted = verdicts;
    // When the verdict totals hold no result count, the medians' count stands in, on a copy
    // because verdicts is const. With 7 results and none with evidence, the table then shows 7
    // under "no evidence" instead of 0.
    if (counted.resultCount == 0) counted.resultCount = medians.resultCount;
    std::string body = "<p class=\"note\">" + Plural(counted.resultCount, "result", "results") + " | " +
                       Link(LatestAddress(ofModel, 1), "All results of this model") + CompareLatestLink(latest) +
                       " | " + Link(ApiProcessorAddress(medians.processorModel), "As JSON") +
                       "</p>\n<h2>Verdicts</h2>\n" + VerdictCountsTable(counted) +
                       "<p class=\"note\">A result counts under every verdict one of its tests was given. " +
                       HtmlEscape(VerdictLegend()) + "</p>\n" + ScopeNote(medians.processorModel, scope, counted) +
                       "<h2>Medians</h2>\n" +
                       (medians.resultCount > 0 ? MediansTable(medians) : "<p>No results to take medians of.</p>\n") +
                       "<h2>Distribution</h2>\n";
    json charts = json::array();
    // The order matters: group.number indexes this array as well as DISTRIBUTION_CHART_IDS, so
    // both must list the processor group first and memory second.
    const Histogram* histograms[NUM_TEST_GROUPS] = {&cpuTresk, &memTresk};
    std::string canvasBoxes;
    for (const TestGroupDescriptor& group : TEST_GROUPS) {
        const Histogram& histogram = *histograms[group.number];
        // An empty histogram is skipped before both the chart and its canvas are made, so neither
        // exists without the other.
        if (histogram.counts.empty()) continue;
        const char* canvas = DISTRIBUTION_CHART_IDS[group.number];
        charts.push_back(HistogramChart(canvas, group.scoreName, histogram));
        canvasBoxes += ChartCanvas(canvas);
    }
    // This must come before HistorySection, which adds to the same array: afterwards a history
    // chart would make it non-empty and hide the message that there is no distribution to chart.
    body += charts.empty() ? "<p>No results to chart.</p>\n" : "<div class=\"charts\">\n" + canvasBoxes + "</div>\n";
    body += HistorySection(history, charts);
    body += "<h2>Latest results</h2>\n" + (latest.empty() ? "<p>None.</p>\n" : ResultsList("results-list", latest));
    return HtmlPage(medians.processorModel, body, charts);
}
