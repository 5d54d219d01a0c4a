#include <string>

#include "compare/Comparison.h"
#include "html/Elements.h"
#include "html/Escape.h"
#include "report/ComparisonHtml.h"
#include "results/TestCatalog.h"
#include "server/pages/EvidenceHtml.h"
#include "server/pages/NoiseJudgement.h"
#include "server/pages/PageAddresses.h"
#include "server/pages/PageLayout.h"
#include "server/pages/Pages.h"
#include "server/storage/StoredEvidence.h"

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

// Whether some result's machine drifted measurably against #1's: only then
// do the machines table and the noise legend speak of it.
bool AnyDrift(const Comparison& comparison) {
    for (size_t file = 1; file < comparison.files.size(); file++) {
        if (!DriftText(comparison, file).empty()) return true;
    }
    return false;
}

// Per result how the machine itself stood against #1's while its runs ran,
// where both have probe readings.
std::string DriftRow(const Comparison& comparison) {
    if (!AnyDrift(comparison)) return "";
    std::string html = "<tr>" + HeadCell("Machine against #1");
    for (size_t file = 0; file < comparison.files.size(); file++) html += Cell(DriftText(comparison, file));
    return html + "</tr>\n";
}

std::string MachinesTable(const std::vector<ResultRecord>& records, const Comparison& comparison) {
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
    html += DriftRow(comparison);
    std::string backToBack = BackToBackText(comparison);
    return ScrollingTable("machines", HeadRow(records, {""}, false), html) +
           (backToBack.empty() ? "" : "<p class=\"note\">" + HtmlEscape(backToBack) + "</p>\n");
}

// How a later result's runs of a test stand against #1's, as the noise
// table shows it: a difference beyond the runs' noise that the machine's
// own drift between the two results spans is within the noise too.
enum class NoiseShown { Unknown, WithinNoise, WithinDrift, Beyond };

struct NoiseText {
    NoiseShown shown;
    const char* text;
    const char* title;  // nullptr: none
};
const NoiseText NOISE_TEXTS[] = {
    {NoiseShown::Unknown, "-", nullptr},
    {NoiseShown::WithinNoise, "\u2248", nullptr},
    {NoiseShown::WithinDrift, "\u2248", "beyond the runs' noise, within the machine's drift against #1"},
    {NoiseShown::Beyond, "beyond the noise", nullptr},
};

std::string NoiseCell(NoiseShown shown) {
    for (const NoiseText& entry : NOISE_TEXTS) {
        if (entry.shown != shown) continue;
        if (entry.title == nullptr) return Cell(entry.text, "mark");
        return "<td class=\"mark\" title=\"" + HtmlEscape(entry.title) + "\">" + HtmlEscape(entry.text) + "</td>";
    }
    return Cell(NOISE_TEXTS[0].text, "mark");
}

// Whether the comparison found `file`'s runs of `test` beyond their noise
// but within the machine's drift against the first result's.
bool WithinMachineDrift(const Comparison& comparison, int test, size_t file) {
    for (const ComparisonRow& row : comparison.rows) {
        if (row.test == test) return file < row.noise.size() && row.noise[file].withinDrift;
    }
    return false;
}

NoiseShown ShownNoise(const Comparison& comparison, const std::vector<ResultRecord>& records, int test, size_t file) {
    NoiseCall call = DifferenceAgainstNoise(records[0].evidence.tests[test].iterations,
                                            records[file].evidence.tests[test].iterations);
    switch (call) {
    case NoiseCall::Unknown:
        return NoiseShown::Unknown;
    case NoiseCall::WithinNoise:
        return NoiseShown::WithinNoise;
    case NoiseCall::Beyond:
        break;
    }
    return WithinMachineDrift(comparison, test, file) ? NoiseShown::WithinDrift : NoiseShown::Beyond;
}

// Per test and later result: whether its runs differ from #1's by more
// than their noise and the machine's drift. Empty when no pair of results
// has runs enough.
std::string NoiseSection(const std::vector<ResultRecord>& records, const Comparison& comparison) {
    std::string rows;
    bool anyJudged = false;
    for (const TestDescriptor& test : TEST_CATALOG) {
        rows += "<tr>" + HeadCell(test.name);
        for (size_t file = 1; file < records.size(); file++) {
            NoiseShown shown = ShownNoise(comparison, records, test.number, file);
            anyJudged = anyJudged || shown != NoiseShown::Unknown;
            rows += NoiseCell(shown);
        }
        rows += "</tr>\n";
    }
    if (!anyJudged) return "";
    std::string head = "<tr>" + HeadCell("Test");
    for (size_t file = 1; file < records.size(); file++) {
        head += "<th>" + Link(DisplayAddress(records[file]), ResultLabel(records, file) + " against #1") + "</th>";
    }
    std::string drift = AnyDrift(comparison) ? ", or beyond it but not beyond how the machine itself drifted "
                                               "against #1 (\"Machine against #1\" above)"
                                             : "";
    return "<h2>Against the noise</h2>\n" + ScrollingTable("noise", head + "</tr>", rows) +
           "<p class=\"note\">\u2248: the difference is within the noise of the runs (a rank test of their "
           "figures at 5%)" +
           HtmlEscape(drift) + "; -: too few runs to tell (" + std::to_string(MIN_NOISE_RUNS) +
           " or more each, and enough for the test to find a difference).</p>\n";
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
    for (const ResultRecord& record : records) files.push_back({record.results, SidecarOf(record.evidence)});
    Comparison comparison = CompareFiles(files);
    std::string body =
        "<p class=\"note\">Ratios are to #1; above 1 is better for every test (for Memory Latency the shorter "
        "time).</p>\n<h2>Machines</h2>\n" +
        MachinesTable(records, comparison) + "<h2>Tresk scores</h2>\n" +
        ScrollingTable("tresk", HeadRow(records, {"Score"}, true), TreskRows(comparison)) + "<h2>Charts</h2>\n" +
        "<div class=\"charts wide\">\n" + ComparisonCanvases() + "</div>\n<h2>Results</h2>\n" +
        ScrollingTable("results", HeadRow(records, {"Test", "Unit"}, true),
                       TestRows(comparison) + GeometricMeanRows(comparison)) +
        "<p class=\"note\">" + HtmlEscape(VerdictLegend()) + " P: placed on other kinds of processor than #1.</p>\n" +
        NoiseSection(records, comparison) + "<h2>Sub-results</h2>\n" +
        ScrollingTable("sub-results", HeadRow(records, {"Sub-result", "Unit"}, true), SubResultRows(comparison));
    return HtmlPage("Compare " + std::to_string(records.size()) + " results", body,
                    ComparisonCharts(comparison, ChartLabels(records)));
}
