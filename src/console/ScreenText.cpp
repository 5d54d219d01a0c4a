#include "console/ScreenText.h"

#include <algorithm>
#include <cstdio>

#include "results/Scores.h"
#include "results/TestCatalog.h"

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
    std::snprintf(buffer, sizeof(buffer), storedValue < 100 ? "%.1lf" : "%0.lf", printedValue);
    return buffer;
}

// A group's tests sit on the rows under its score, in order.
int TestRow(int test) {
    const TestGroupDescriptor& group = GroupOf(test);
    return group.scoreRow + 1 + (test - group.firstTest);
}

std::string ScoreLabel(const TestGroupDescriptor& group) { return std::string(group.scoreName) + ":"; }

}  // namespace

std::string MemoryText(long memoryMiB) {
    char buffer[256];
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
    return "";
}

std::string ProcessorLine(const Baseline& b) {
    return std::to_string(b.mNumCores) + " cores @ " + std::to_string(b.mCpuFrequency) + " MHz  |  ";
}

std::string SettingsLine(const Baseline& b) {
    return "Number of Processes: " + std::to_string(b.mNumTestProcesses) +
           "  |  Test Iterations: " + std::to_string(b.mTestIterations) +
           "  |  Test Duration: " + DurationName(b.mTestDuration);
}

std::string SubmissionLine(Baseline& b) {
    if (b.mIsTranslated || b.mProcessor.empty()) return "Results submission disabled";
    if (b.mResultsUploaded) return "Results submitted: " + b.GetBaselineURL();
    return "Results not submitted";
}

std::string CompositeScoreText(double score) {
    if (score > 0) return FormatScreenNumber(score, score);
    return "Incomplete";
}

std::string RunningText(int iteration, int iterations) {
    return "Running (" + std::to_string(iteration) + "/" + std::to_string(iterations) + ")";
}

std::string TestStatusText(int test, Baseline& b, const RunSession& session) {
    switch (session.TestStatus[test]) {
    case TEST_QUEUED:
        return "Queued";
    case TEST_RUNNING:
        return RunningText(session.TestIteration, b.mTestIterations);
    default:
        return GetFormattedResult(test, b);
    }
}

std::string TestRowLabel(int test) { return std::string(TEST_ROW_INDENT) + TEST_CATALOG[test].name; }

std::vector<std::string> SubResultLines(int test, const Baseline& b) {
    std::vector<std::string> lines;
    const TestDescriptor& descriptor = TEST_CATALOG[test];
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
    texts.push_back({26, 0, RULE, false});
    texts.push_back({28, 0, SubmissionLine(b), false});
    texts.push_back({31, 0, EXIT_LEGEND, false});
    texts.push_back({32, 0, KEY_LEGEND, false});
    return texts;
}

namespace {

// The last column of the plain table: marks, and the spread of three or more runs.
std::string PlainEvidenceColumn(int test, const RunSession& session) {
    std::string column = session.CompletedTestMark(test);
    const TestEvidenceMarks& marks = session.mTestMarks[test];
    if (session.TestStatus[test] == TEST_COMPLETE && marks.cvPercent && marks.iterations >= 3) {
        char cv[48];
        std::snprintf(cv, sizeof cv, "cv %.1f%%", *marks.cvPercent);
        column = column.empty() ? cv : column + " " + cv;
    }
    return column;
}

const size_t PLAIN_EVIDENCE_COLUMN = 70;

}  // namespace

std::vector<StatusText> StatusColumnTexts(Baseline& b, const RunSession& session) {
    std::vector<StatusText> texts;
    for (const TestGroupDescriptor& group : TEST_GROUPS) {
        double score = b.*group.score;
        texts.push_back({group.scoreRow, CompositeScoreText(score), score > 0});
        for (int test = group.firstTest; test <= group.lastTest; test++) {
            texts.push_back({TestRow(test), TestStatusText(test, b, session), true, session.CompletedTestMark(test)});
        }
    }
    return texts;
}

std::string PlainResultsTable(Baseline& b, const RunSession& session) {
    const int firstRow = TEST_GROUPS[0].scoreRow;
    const int lastRow = TestRow(NUM_TESTS - 1);
    std::vector<std::string> left(lastRow - firstRow + 1);
    std::vector<std::string> right(left.size());
    std::vector<std::string> evidence(left.size());
    for (const ScreenText& text : MainScreenTexts(b)) {
        if (text.row >= firstRow && text.row <= lastRow) left[text.row - firstRow] = text.text;
    }
    for (const StatusText& text : StatusColumnTexts(b, session)) right[text.row - firstRow] = text.text;
    for (int test = 0; test < NUM_TESTS; test++) {
        evidence[TestRow(test) - firstRow] = PlainEvidenceColumn(test, session);
    }

    std::string table;
    for (size_t i = 0; i < left.size(); i++) {
        std::string line = left[i];
        if (!right[i].empty()) {
            line.resize(std::max<size_t>(line.size() + 1, startCol2), ' ');
            line += right[i];
        }
        if (!evidence[i].empty()) {
            line.resize(std::max(line.size() + 2, PLAIN_EVIDENCE_COLUMN), ' ');
            line += evidence[i];
        }
        table += line + "\n";
    }
    return table;
}
