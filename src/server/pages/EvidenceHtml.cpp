/*
 * Turns a result's evidence and a model's verdict totals into HTML fragments that other pages
 * place. A test is judged once it has at least one verdict, and both the verdict cell and the
 * summary line rest on that. The legend and the counts table walk the same VerdictRows and skip
 * rows with an empty mark, so both name the same verdicts. No state is kept between calls.
 */
#include "server/pages/EvidenceHtml.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "compare/Comparison.h"
#include "html/Elements.h"
#include "html/Escape.h"
#include "server/pages/PageLayout.h"
#include "sidecar/EvidenceSidecar.h"

namespace {

// The separator goes in only once there is text before it, so a single entry comes out bare and an
// empty list gives an empty string.
std::string Joined(const std::vector<std::string>& texts, const char* separator) {
    std::string joined;
    for (const std::string& text : texts) joined += (joined.empty() ? "" : separator) + text;
    return joined;
}

bool Judged(const TestEvidenceRecord& test) { return !test.verdicts.empty(); }

int64_t CountOf(const ModelVerdicts& verdicts, const std::string& name) {
    for (const VerdictCount& count : verdicts.verdicts) {
        if (count.verdict == name) return count.results;
    }
    return 0;
}

std::string CountRow(const std::string& mark, const std::string& label, int64_t count) {
    return "<tr>" + Cell(mark, "mark") + HeadCell(label) + Cell(std::to_string(count), "figure") + "</tr>\n";
}

}  // namespace

std::string VerdictCell(const ResultEvidence& evidence, int test) {
    // Presence is tested first, so tests is not indexed for a result without evidence; otherwise
    // the caller must pass a valid test index.
    if (!evidence.present || !Judged(evidence.tests[test])) return Cell("-", "mark");
    const std::vector<std::string>& verdicts = evidence.tests[test].verdicts;
    return "<td class=\"mark\" title=\"" + HtmlEscape(Joined(verdicts, ", ")) + "\">" +
           HtmlEscape(VerdictMarks(verdicts)) + "</td>";
}

std::string RunsCell(const ResultEvidence& evidence, int test) {
    size_t runs = evidence.present ? evidence.tests[test].iterations.size() : 0;
    if (runs == 0) return Cell("-", "figure");
    std::string text = std::to_string(runs);
    // The interval is added only when RunsIntervalPercent returns a value; without one the cell
    // shows the bare number of runs.
    if (std::optional<double> reach = RunsIntervalPercent(evidence.tests[test].iterations)) {
        char interval[32];
        std::snprintf(interval, sizeof interval, " (\u00b1%.1f%%)", *reach);
        text += interval;
    }
    return Cell(text, "figure");
}

std::string VerdictLegend() {
    std::vector<std::string> entries;
    for (const VerdictRow& row : VerdictRows()) {
        if (*row.mark != '\0') entries.push_back(std::string(row.mark) + " " + row.name);
    }
    return "Marks: " + Joined(entries, ", ") + "; no mark: clean.";
}

std::string EvidenceSummary(const ResultEvidence& evidence) {
    if (!evidence.present) {
        return "<p class=\"note\" id=\"evidence\">No evidence was registered with this result: how its runs went "
               "is not known.</p>\n";
    }
    int judged = 0;
    int clean = 0;
    for (const TestEvidenceRecord& test : evidence.tests) {
        // Unjudged tests must be skipped before all_of, which is true for an empty list and would
        // count them as clean. With 10 tests, 2 of them unjudged and 1 noisy, the line says 7 of
        // 8.
        if (!Judged(test)) continue;
        judged++;
        bool allClean = std::all_of(test.verdicts.begin(), test.verdicts.end(),
                                    [](const std::string& v) { return v == VerdictName(Verdict::Clean); });
        if (allClean) clean++;
    }
    return "<p class=\"note\" id=\"evidence\">Evidence: " + HtmlEscape(evidence.signature) + "; " +
           std::to_string(clean) + " of " + std::to_string(judged) + " tests ran clean. " +
           HtmlEscape(VerdictLegend()) + " -: no verdict.</p>\n";
}

std::string VerdictCountsTable(const ModelVerdicts& verdicts) {
    std::string head = "<tr>" + HeadCell("Mark") + HeadCell("Verdict") + HeadCell("Results") + "</tr>";
    std::string rows = CountRow("", "clean on every test", verdicts.clean);
    for (const VerdictRow& row : VerdictRows()) {
        if (*row.mark == '\0') continue;
        // A result can count in several of these rows, so the rows need not add up to the number
        // of results.
        rows += CountRow(row.mark, std::string(row.name) + " on a test or more", CountOf(verdicts, row.name));
    }
    rows += CountRow("-", "no evidence", verdicts.resultCount - verdicts.withEvidence);
    rows += CountRow("!", "implausible for the model: left out of its figures", verdicts.implausible);
    return ScrollingTable("verdicts", head, rows);
}
