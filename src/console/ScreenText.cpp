/*
 * Builds the texts of the status screen and of the plain results table as data, and draws nothing
 * itself. MainScreenTexts gives the fixed part with rows and columns, StatusColumnTexts the scores
 * and test states beside it. PlainResultsTable takes the texts of both, turns their screen rows
 * into table lines, and adds the evidence and the figures by kind. The rows come from the groups'
 * scoreRow, directly or through TestRow, so a change in the group table moves the screen and the
 * plain table together.
 */
#include "console/ScreenText.h"

#include <algorithm>
#include <cstdio>

#include "common/TextCheck.h"
#include "evidence/Verdicts.h"
#include "results/Scores.h"
#include "results/TestCatalog.h"
#include "sidecar/EvidenceSidecar.h"

// Shared with Screen.cpp, which starts the status column here and clips it to the width that
// remains; the plain table pads its labels to the same column.
const int startCol2 = 35;

namespace {

const int TITLE_COLUMN = 26;

const char* const TITLE = "Zorvath Ombrix Linux";
const char* const EXIT_LEGEND = "Use ESC or CTRL-C to exit";
const char* const KEY_LEGEND = "A: Run All Tests   C: Run CPU Tests   M: Run Memory Tests";
const std::string RULE(74, '-');
// Test names sit two columns in from their group's "Tresk:" label.
const char* const TEST_ROW_INDENT = "  ";

struct DurationNameRow {
    int seconds;
    const char* name;
};
const DurationNameRow DURATION_NAMES[] = {
    {TEST_DURATION_SHORT, "Short"},
    {TEST_DURATION_MEDIUM, "Medium"},
    {TEST_DURATION_LONG, "Long"},
    {TEST_DURATION_VERY_LONG, "Very Long"},
};

// Screen numbers: one decimal when the stored value is below 100, whole
// numbers from 100 on; the printed value may be the stored one scaled.
std::string FormatScreenNumber(double storedValue, double printedValue) {
    char buffer[256];
    // The stored value picks the format even when the printed one is smaller: a stored 2600 with a
    // divisor of 1000 prints as "3", not "2.6". A stored 99.96 still gets its decimal and prints
    // as "100.0".
    std::snprintf(buffer, sizeof(buffer), storedValue < 100 ? "%.1lf" : "%0.lf", printedValue);
    return buffer;
}

// A group's tests sit on the rows under its score, in order.
int TestRow(int test) {
    const TestGroupDescriptor& group = GroupOf(test);
    // For a group with scoreRow 10 and firstTest 4, test 6 lands on row 13. The tests of a group
    // must therefore be numbered without gaps.
    return group.scoreRow + 1 + (test - group.firstTest);
}

std::string ScoreLabel(const TestGroupDescriptor& group) { return std::string(group.scoreName) + ":"; }

}  // namespace

std::string MemoryText(long memoryMiB) {
    char buffer[256];
    // 1023 stays "1023 MiB RAM", while 1536 becomes "1.5 GiB RAM".
    if (memoryMiB < 1024) {
        std::snprintf(buffer, sizeof(buffer), "%ld MiB RAM", memoryMiB);
    } else {
        // Computed in single precision, as the figure has always been shown.
        float gib = static_cast<float>(memoryMiB) / 1024.0f;
        std::snprintf(buffer, sizeof(buffer), "%0.1f GiB RAM", gib);
    }
    return buffer;
}

std::string DurationName(int testDuration) {
    for (const DurationNameRow& row : DURATION_NAMES) {
        if (row.seconds == testDuration) return row.name;
    }
    // A duration that matches none of the rows exactly has no name, and the settings line then
    // ends after its label.
    return "";
}

std::string ProcessorLine(const Baseline& b) {
    // Ends in a separator because MainScreenTexts puts the memory text right behind it on the same
    // row.
    return std::to_string(b.mNumCores) + " cores @ " + std::to_string(b.mCpuFrequency) + " MHz  |  ";
}

std::string SettingsLine(const Baseline& b) {
    return "Number of Processes: " + std::to_string(b.mNumTestProcesses) +
           "  |  Test Iterations: " + std::to_string(b.mTestIterations) +
           "  |  Test Duration: " + DurationName(b.mTestDuration);
}

std::string SubmissionLine(Baseline& b) {
    // Checked before the upload flag, so a translated run or an unnamed processor reads as
    // disabled whatever the flag says. SubmitResults refuses on the same condition.
    if (b.mIsTranslated || b.mProcessor.empty()) return "Results submission disabled";
    if (b.mResultsUploaded) return "Results submitted: " + b.GetBaselineURL();
    return "Results not submitted";
}

std::string CompositeScoreText(double score) {
    // Zero, a negative score and NaN all fail this comparison and read "Incomplete".
    if (score > 0) return FormatScreenNumber(score, score);
    return "Incomplete";
}

std::string IntervalText(const std::optional<double>& reachPercent) {
    if (!reachPercent) return "";
    char text[32];
    std::snprintf(text, sizeof text, "±%.1f%%", *reachPercent);
    return text;
}

namespace {

// A figure with its interval after it, where it has one: "7120 ±1.8%".
std::string WithInterval(const std::string& figure, const std::optional<double>& reachPercent) {
    return reachPercent ? figure + " " + IntervalText(reachPercent) : figure;
}

}  // namespace

std::string RunPositionText(const RunSession& session, int iterations) {
    const RoundPlan& plan = session.Plan();
    // Tested before UsesRounds because a plan with a stopping rule has no fixed total to show: it
    // reads "round 3", a plan of five rounds "round 3/5", and plain iterations "1/1".
    if (plan.stablePercent) return "round " + std::to_string(session.Round);
    if (plan.UsesRounds()) return "round " + std::to_string(session.Round) + "/" + std::to_string(plan.rounds);
    return std::to_string(session.TestIteration) + "/" + std::to_string(iterations);
}

std::string TestStatusText(int test, Baseline& b, const RunSession& session) {
    switch (session.TestStatus[test]) {
    case TEST_QUEUED:
        return "Queued";
    case TEST_RUNNING:
        // A text the session holds for a running test takes the place of the run's position.
        if (!session.mRunningTexts[test].empty()) return session.mRunningTexts[test];
        return "Running (" + RunPositionText(session, b.mTestIterations) + ")";
    // Covers the states other than queued and running, so a test that has not been run also gets
    // its text from GetFormattedResult.
    default:
        return GetFormattedResult(test, b);
    }
}

std::string TestRowLabel(int test) { return std::string(TEST_ROW_INDENT) + TEST_CATALOG[test].name; }

std::vector<std::string> SubResultLines(int test, const Baseline& b) {
    std::vector<std::string> lines;
    const TestDescriptor& descriptor = TEST_CATALOG[test];
    // Indexed by a sub-result's slot, not by k: the lines follow the catalog's order, which need
    // not be the order of storage.
    const double* values = SubResultsOf(b, test);
    for (int k = 0; k < descriptor.subResultCount; k++) {
        const SubResultDescriptor& sub = descriptor.subResults[k];
        // Same rule as the test's own text: the decimal depends on the stored value.
        double value = values[sub.slot];
        std::string number = FormatScreenNumber(value, value / descriptor.displayDivisor);
        lines.push_back(TEST_ROW_INDENT + std::string(sub.label) + ": " + number + " " + descriptor.unitText);
    }
    return lines;
}

std::vector<ScreenText> MainScreenTexts(Baseline& b) {
    // The last field marks a text that goes on where the previous one ended, so the memory text
    // has to stay directly after the processor line.
    std::vector<ScreenText> texts = {
        {0, TITLE_COLUMN, TITLE, false},
        {2, 0, b.mDeviceModel, false},
        {3, 0, b.mProcessor + " (" + b.mArchitecture + ")", false},
        {4, 0, ProcessorLine(b), false},
        {4, 0, MemoryText(b.mMemory), true},
        {5, 0, SettingsLine(b), false},
        {6, 0, RULE, false},
    };
    for (const TestGroupDescriptor& group : TEST_GROUPS) {
        texts.push_back({group.scoreRow, 0, ScoreLabel(group), false});
        for (int test = group.firstTest; test <= group.lastTest; test++) {
            texts.push_back({TestRow(test), 0, TestRowLabel(test), false});
        }
    }
    // These fixed rows leave 27, 29 and 30 free for the evidence, message and extra key rows named
    // in Screen.h; a text moved onto one of them would be overwritten.
    texts.push_back({26, 0, RULE, false});
    texts.push_back({28, 0, SubmissionLine(b), false});
    texts.push_back({31, 0, EXIT_LEGEND, false});
    texts.push_back({32, 0, KEY_LEGEND, false});
    return texts;
}

namespace {

// The last column of the plain table: marks, and the spread of three or more runs.
// "unstable ±3.4%" for a test the stopping rule left before it was pinned
// down ("unstable, 4 runs" when it had too few to judge); "" otherwise.
std::string UnstableText(const RunSession& session, int test) {
    const std::optional<Stability>& stability = session.StabilityOf(test);
    // Says nothing while a test is queued or running, when no stability was judged, or when the
    // rule's target was reached.
    if (session.TestStatus[test] != TEST_COMPLETE || !stability || stability->reached) return "";
    if (!stability->reachPercent) return "unstable, " + std::to_string(stability->runs) + " runs";
    return "unstable " + IntervalText(stability->reachPercent);
}

// Joins up to three parts with single spaces and leaves out the empty ones, as in "M cv 2.1%
// unstable ±3.4%".
std::string PlainEvidenceColumn(int test, const RunSession& session) {
    std::string column = session.CompletedTestMark(test);
    const TestEvidenceMarks& marks = session.mTestMarks[test];
    // The spread is left out below three iterations even when the session has computed one.
    if (session.TestStatus[test] == TEST_COMPLETE && marks.cvPercent && marks.iterations >= 3) {
        char cv[48];
        std::snprintf(cv, sizeof cv, "cv %.1f%%", *marks.cvPercent);
        column = column.empty() ? cv : column + " " + cv;
    }
    std::string stability = UnstableText(session, test);
    if (!stability.empty()) column = column.empty() ? stability : column + " " + stability;
    return column;
}

const size_t PLAIN_EVIDENCE_COLUMN = 70;
// Where the columns by kind begin: after the longest result text.
const size_t PLAIN_KIND_COLUMN = 64;

}  // namespace

std::vector<StatusText> StatusColumnTexts(Baseline& b, const RunSession& session) {
    std::vector<StatusText> texts;
    for (const TestGroupDescriptor& group : TEST_GROUPS) {
        double score = b.*group.score;
        // The interval is asked for only when there is a score, so "Incomplete" never has one
        // after it.
        std::optional<double> groupReach = score > 0 ? session.GroupIntervalPercent(group, b) : std::nullopt;
        texts.push_back({group.scoreRow, WithInterval(CompositeScoreText(score), groupReach), score > 0});
        for (int test = group.firstTest; test <= group.lastTest; test++) {
            // The mark travels apart from the text so that PrintTestStatus can drop it whole when
            // the window is too narrow. PlainResultsTable ignores it here and takes it from
            // PlainEvidenceColumn.
            texts.push_back({TestRow(test), WithInterval(TestStatusText(test, b, session), session.IntervalPercent(test)),
                             true, session.CompletedTestMark(test)});
        }
    }
    return texts;
}

namespace {

const size_t KIND_COLUMN_WIDTH = 11;

// The kinds the runs by kind were made on, in the order of the sequence's
// kinds, each once.
std::vector<const KindRun*> KindColumns(const RunSession& session) {
    // Holds pointers to the first run of each kind, valid only while the session's list of runs
    // stays unchanged. Runs of kinds 0, 1, 0, 1 give two columns, pointing at the first two runs.
    std::vector<const KindRun*> columns;
    for (const KindRun& run : session.KindRuns()) {
        bool known = false;
        for (const KindRun* column : columns) known = known || column->kind == run.kind;
        if (!known) columns.push_back(&run);
    }
    return columns;
}

// The figure of a run by kind, with the marks of its verdicts ("3954 M").
std::string KindFigure(const KindRun& run) {
    const TestDescriptor& test = TEST_CATALOG[run.test];
    // Written as a negation so that NaN also shows as "-".
    if (!(run.value > 0)) return "-";
    std::string figure = FormatScreenNumber(run.value, run.value / test.displayDivisor);
    std::vector<std::string> names;
    for (Verdict verdict : JudgeRun(run.evidence).verdicts) names.push_back(VerdictName(verdict));
    std::string marks = VerdictMarks(names);
    return marks.empty() ? figure : figure + " " + marks;
}

// Kinds are counted from 0 in the runs and from 1 in the text, so kind 0 reads "kind 1".
std::string KindColumnText(const KindRun& column) { return "kind " + std::to_string(column.kind + 1); }

std::string KindLegend(const std::vector<const KindRun*>& columns) {
    std::string legend;
    for (const KindRun* column : columns) {
        legend += (legend.empty() ? "" : "; ") + KindColumnText(*column) + ": cpu" + FormatCpuList(column->cpus) +
                  " (" + CleanedText(column->kindName) + ")";
    }
    return "Per kind, each processor test once more on one kind alone: " + legend;
}

// The row's cells by kind: the heading on the first row, the figures on the
// processor tests' rows, nothing elsewhere.
std::string KindCells(int row, int headingRow, const std::vector<int>& testOfRow,
                      const std::vector<const KindRun*>& columns, const RunSession& session) {
    std::string cells;
    for (const KindRun* column : columns) {
        std::string cell;
        if (row == headingRow) cell = KindColumnText(*column);
        for (const KindRun& run : session.KindRuns()) {
            // Rows without a test hold -1 in testOfRow, which matches no test's number, so their
            // cells stay blank. If a kind has several runs of one test, the last one is shown.
            if (run.kind == column->kind && run.test == testOfRow[row]) cell = KindFigure(run);
        }
        // Aligns cells to the right in 11 characters: "3954 M" gets five spaces before it. A cell
        // of more than ten characters still gets one space and pushes the rest of its row to the
        // right.
        cells += std::string(KIND_COLUMN_WIDTH - std::min(cell.size(), KIND_COLUMN_WIDTH - 1), ' ') + cell;
    }
    return cells;
}

}  // namespace

std::string KindsLine(const RunSession& session) {
    std::string line = session.Processors().Line();
    // Stays empty when there is nothing to tell, so PlainResultsTable can leave the line out
    // instead of printing a bare label.
    return line.empty() ? "" : "Processors: " + CleanedText(line);
}

std::string ScreenKindsLine(const RunSession& session) {
    std::string line = KindsLine(session);
    const std::string times = "×";
    // In UTF-8 "×" takes two bytes, so size() would count more than the columns shown; "x" takes
    // one. The search resumes at the replaced spot, and since "x" does not contain the sought text
    // the loop ends.
    for (size_t at = line.find(times); at != std::string::npos; at = line.find(times, at))
        line.replace(at, times.size(), "x");
    return line;
}

std::vector<std::string> KindResultLines(int test, const RunSession& session) {
    std::vector<std::string> lines;
    for (const KindRun& run : session.KindRuns()) {
        if (run.test != test) continue;
        std::string line = "  on cpu" + FormatCpuList(run.cpus) + " (" + CleanedText(run.kindName) + "): ";
        // A value that is not above zero has no figure to print, but the line stays, so the reader
        // sees that the kind was tried.
        line += run.value > 0 ? FormatScreenNumber(run.value, run.value / TEST_CATALOG[test].displayDivisor) + " " +
                                    TEST_CATALOG[test].unitText
                              : "no result";
        std::string marks = VerdictMarks(JudgeRun(run.evidence));
        lines.push_back(marks.empty() ? line : line + "  (" + marks + ")");
    }
    return lines;
}

std::string PlainResultsTable(Baseline& b, const RunSession& session) {
    const int firstRow = TEST_GROUPS[0].scoreRow;
    // The table runs from the first group's score row to the row of the last test, so the groups
    // must be listed from top to bottom of the screen.
    const int lastRow = TestRow(NUM_TESTS - 1);
    std::vector<std::string> left(lastRow - firstRow + 1);
    std::vector<std::string> right(left.size());
    std::vector<std::string> evidence(left.size());
    std::vector<int> testOfRow(left.size(), -1);
    for (const ScreenText& text : MainScreenTexts(b)) {
        // Keeps the score labels and test names and drops the title, settings, rules and key
        // legends, which lie outside these rows.
        if (text.row >= firstRow && text.row <= lastRow) left[text.row - firstRow] = text.text;
    }
    // Indexed without a range check: the status texts sit only on score rows and test rows, which
    // the table's span has to cover.
    for (const StatusText& text : StatusColumnTexts(b, session)) right[text.row - firstRow] = text.text;
    for (int test = 0; test < NUM_TESTS; test++) {
        evidence[TestRow(test) - firstRow] = PlainEvidenceColumn(test, session);
        testOfRow[TestRow(test) - firstRow] = test;
    }
    std::vector<const KindRun*> columns = KindColumns(session);
    // With two kinds the evidence starts at 64 + 2 * 11 + 2 = 88, clear of the last cell.
    size_t evidenceColumn =
        columns.empty() ? PLAIN_EVIDENCE_COLUMN : PLAIN_KIND_COLUMN + columns.size() * KIND_COLUMN_WIDTH + 2;

    std::string table;
    std::string kinds = KindsLine(session);
    if (!kinds.empty()) table += kinds + "\n";
    if (!columns.empty()) table += KindLegend(columns) + "\n";
    for (size_t i = 0; i < left.size(); i++) {
        std::string line = left[i];
        if (!right[i].empty()) {
            // Pads to column 35 but keeps at least one space: a label of 20 characters grows to
            // 35, one of 40 to 41.
            line.resize(std::max<size_t>(line.size() + 1, startCol2), ' ');
            line += right[i];
        }
        if (!columns.empty()) {
            line.resize(std::max(line.size() + 2, PLAIN_KIND_COLUMN), ' ');
            line += KindCells(static_cast<int>(i), 0, testOfRow, columns, session);
        }
        if (!evidence[i].empty()) {
            line.resize(std::max(line.size() + 2, evidenceColumn), ' ');
            line += evidence[i];
        }
        // KindCells pads blank cells too, so rows without figures end in spaces. On a row of
        // nothing but spaces find_last_not_of gives npos, npos + 1 is 0, and the whole line is
        // erased.
        if (!columns.empty()) line.erase(line.find_last_not_of(' ') + 1);
        table += line + "\n";
    }
    return table;
}
