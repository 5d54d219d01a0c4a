// Where the verdicts show without a screen: the status column's marks, the
// last column of the plain table, and the summary line.

#include <gtest/gtest.h>

#include <sstream>

#include "run/RunSession.h"
#include "console/ScreenText.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(EvidenceMarks, CompletedTestsShowTheirMarksAndTheSpreadOfThreeRuns) {
    RunSession session;
    Baseline b;
    b.mTestResults[CPU_TEST_INTEGER] = 1692;
    b.mTestResults[CPU_TEST_FLOAT] = 709;
    session.TestStatus[CPU_TEST_INTEGER] = TEST_COMPLETE;
    session.mTestMarks[CPU_TEST_INTEGER] = {"noisy throttled", 12.25, 3};
    session.TestStatus[CPU_TEST_FLOAT] = TEST_COMPLETE;
    session.mTestMarks[CPU_TEST_FLOAT] = {"", 1.0, 3};
    session.TestStatus[CPU_TEST_PRIME] = TEST_RUNNING;  // marks of a test still running are not shown
    session.mTestMarks[CPU_TEST_PRIME] = {"reduced", std::nullopt, 1};
    session.TestStatus[CPU_TEST_SORTING] = TEST_COMPLETE;
    session.mTestMarks[CPU_TEST_SORTING] = {"reduced", 40.0, 2};  // two runs: no spread shown

    std::vector<std::string> lines = Lines(PlainResultsTable(b, session));
    std::string integer = "  Integer Math" + std::string(21, ' ') + "1692 Million Operations/s";
    EXPECT_EQ(lines[1], integer + std::string(70 - integer.size(), ' ') + "noisy throttled cv 12.2%");
    EXPECT_EQ(lines[2].substr(70), "cv 1.0%");
    EXPECT_EQ(lines[3].find("reduced"), std::string::npos);
    EXPECT_EQ(lines[4].substr(70), "reduced");

    std::vector<StatusText> column = StatusColumnTexts(b, session);
    EXPECT_EQ(column[1].mark, "noisy throttled");
    EXPECT_EQ(column[1].text, "1692 Million Operations/s");  // the mark is never part of the text
    EXPECT_EQ(column[3].mark, "");
    EXPECT_EQ(session.EvidenceSummaryLine(), "2 tests disturbed: see the evidence file");

    session.Reset();
    EXPECT_EQ(session.EvidenceSummaryLine(), "");
    EXPECT_EQ(Lines(PlainResultsTable(b, session))[1],
              "  Integer Math" + std::string(21, ' ') + "1692 Million Operations/s");
}

}  // namespace
