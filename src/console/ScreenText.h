#pragma once
// The texts of the status screen, composed without a terminal so the screen,
// the plain automatic-run report and the tests share one definition.

#include <optional>
#include <string>
#include <vector>

#include "run/RunSession.h"
#include "results/Baseline.h"

// Column where the right-hand (status) column begins.
extern const int startCol2;

// A text of the left column: put at (row, column), or, when atCursor is set,
// added right after the previous text of the same row.
struct ScreenText {
    int row;
    int column;
    std::string text;
    bool atCursor;
};

// A text of the status column; clearFirst clears the rest of the row before
// the text is put (results shrink, labels like "Incomplete" are not cleared).
// `mark` follows the text where the row has room ("noisy", "throttled").
struct StatusText {
    int row;
    std::string text;
    bool clearFirst;
    std::string mark = "";
};

std::string MemoryText(long memoryMiB);
std::string DurationName(int testDuration);
std::string ProcessorLine(const Baseline& b);
std::string SettingsLine(const Baseline& b);
std::string SubmissionLine(Baseline& b);
std::string CompositeScoreText(double score);
// "±1.8%": how far an interval reaches from its figure; "" without one.
std::string IntervalText(const std::optional<double>& reachPercent);
// Where the running test's runs stand: "1/3", "round 2/5", "round 7"
// (the stopping rule, whose rounds are not known before).
std::string RunPositionText(const RunSession& session, int iterations);
// Right-column text of test `test` chosen by its state in the session.
std::string TestStatusText(int test, Baseline& b, const RunSession& session);
// A test's name as its row shows it, indented under its group's score.
std::string TestRowLabel(int test);

// Left column of the main screen, in drawing order.
std::vector<ScreenText> MainScreenTexts(Baseline& b);
// Right column: the two composite scores and the 16 test rows, in drawing order.
std::vector<StatusText> StatusColumnTexts(Baseline& b, const RunSession& session);

// Sub-results of tests 4 and 8, one indented line each ("  AES: 120 MB/s");
// none for the other tests.
std::vector<std::string> SubResultLines(int test, const Baseline& b);

// Rows "CPU Tresk:" to the last memory test as plain lines, the status text
// aligned at startCol2, then the verdict marks and, with three or more
// iterations, their coefficient of variation: what a run without a terminal
// prints at its end. Once a sequence's start found the processor kinds, a
// line naming them heads the table; with runs by kind (--per-kind) a
// legend of the kinds follows it and each processor test's row gains one
// column per kind before the marks.
std::string PlainResultsTable(Baseline& b, const RunSession& session);

// "Processors: 4× Cortex-A76 2400 MHz + 4× Cortex-A55 1800 MHz", the names
// cleaned of what a terminal would act on; "" before a sequence's start
// found any.
std::string KindsLine(const RunSession& session);
// The same in the characters the status screen draws ("4x").
std::string ScreenKindsLine(const RunSession& session);

// What the runs of `test` by kind measured, a line each:
// "  on cpu4-7 (Cortex-A76 2400 MHz): 3954 Million Operations/s  (mixed)".
std::vector<std::string> KindResultLines(int test, const RunSession& session);
