/*
 * Checks the functions that turn a result record and a run's state into the strings of the main
 * screen and the plain table, without opening a terminal. Some tests feed boundary values to one
 * formatter; others check the lists that place such strings by row. Row numbers tie these
 * together: the status texts use the rows of their labels, and line i of the plain table stands
 * for row 7 + i. No test shares a record or session with another.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/ScreenText.h"
#include "run/Sequences.h"
#include "results/Scores.h"
#include "results/TestCatalog.h"

namespace {

// The unit changes at 1024 MiB. From there the value is divided by 1024 and shown with one
// decimal: 3906 / 1024 = 3.81, so "3.8 GiB RAM".
TEST(ScreenText, MemoryText) {
    struct Case {
        long mib;
        const char* text;
    };
    for (Case c : {Case{512, "512 MiB RAM"}, Case{1023, "1023 MiB RAM"}, Case{1024, "1.0 GiB RAM"},
                   Case{3906, "3.8 GiB RAM"}, Case{0, "0 MiB RAM"}}) {
        EXPECT_EQ(MemoryText(c.mib), c.text) << c.mib;
    }
}

// Four durations have a name. Another one, such as 7, leaves the name empty, and the line then
// ends in the blank after the colon.
TEST(ScreenText, SettingsLineEndsInTheDurationName) {
    struct Case {
        int seconds;
        const char* ending;
    };
    Baseline b;
    b.mNumTestProcesses = 4;
    b.mTestIterations = 3;
    for (Case c : {Case{3, "Short"}, Case{6, "Medium"}, Case{10, "Long"}, Case{20, "Very Long"}, Case{7, ""}}) {
        b.mTestDuration = c.seconds;
        EXPECT_EQ(SettingsLine(b),
                  std::string("Number of Processes: 4  |  Test Iterations: 3  |  Test Duration: ") + c.ending);
    }
}

TEST(ScreenText, ProcessorLine) {
    Baseline b;
    b.mNumCores = 4;
    b.mCpuFrequency = 1500;
    // The line ends in the separator because the memory text is drawn right behind it, at the
    // cursor.
    EXPECT_EQ(ProcessorLine(b), "4 cores @ 1500 MHz  |  ");
}

// A translated run or an empty processor name disables submission even when the record says it was
// uploaded; only after that does the upload flag decide.
TEST(ScreenText, SubmissionLineFirstMatchWins) {
    struct Case {
        bool translated;
        const char* processor;
        bool uploaded;
        const char* start;
    };
    for (Case c : {Case{false, "Cortex-A9", false, "Results not submitted"},
                   Case{false, "Cortex-A9", true, "Results submitted: "},
                   Case{true, "Cortex-A9", true, "Results submission disabled"},
                   Case{false, "", true, "Results submission disabled"}}) {
        Baseline b;
        b.mIsTranslated = c.translated;
        b.mProcessor = c.processor;
        b.mResultsUploaded = c.uploaded;
        std::string expected = c.start;
        // The address is taken from the record itself, so the test checks only that it follows the
        // prefix.
        if (expected == "Results submitted: ") expected += b.GetBaselineURL();
        EXPECT_EQ(SubmissionLine(b), expected);
    }
}

// Zero and negative scores count as incomplete. The number of decimals is chosen before rounding:
// 99.95 is below 100 and becomes "100.0", while 100 itself has no decimal.
TEST(ScreenText, CompositeScoreText) {
    struct Case {
        double score;
        const char* text;
    };
    for (Case c : {Case{0, "Incomplete"}, Case{-3, "Incomplete"}, Case{12.34, "12.3"}, Case{99.95, "100.0"},
                   Case{100, "100"}, Case{1234.4, "1234"}}) {
        EXPECT_EQ(CompositeScoreText(c.score), c.text) << c.score;
    }
}

TEST(ScreenText, TestTextFollowsItsState) {
    RunSession session;
    Baseline b;
    b.mTestIterations = 3;
    // A test that is neither queued nor running shows its formatted result, both before a run and
    // after completion. While it runs, the current iteration comes from the session and the total
    // from the record.
    EXPECT_EQ(TestStatusText(1, b, session), GetFormattedResult(1, b));
    session.TestStatus[1] = TEST_QUEUED;
    EXPECT_EQ(TestStatusText(1, b, session), "Queued");
    session.TestStatus[1] = TEST_RUNNING;
    session.TestIteration = 2;
    EXPECT_EQ(TestStatusText(1, b, session), "Running (2/3)");
    session.TestStatus[1] = TEST_COMPLETE;
    EXPECT_EQ(TestStatusText(1, b, session), GetFormattedResult(1, b));
}

TEST(ScreenText, MainScreenLayout) {
    Baseline b;
    b.mDeviceModel = "Board X";
    b.mProcessor = "Cortex-A9";
    b.mArchitecture = "armv7l";
    b.mMemory = 3906;
    std::vector<ScreenText> texts = MainScreenTexts(b);

    // Row 4 holds two texts, so a lookup needs the atCursor flag as well as the row. The result is
    // a reference into texts or to the static entry, whose row of -1 marks a row with no text.
    auto at = [&](int row, bool atCursor = false) -> const ScreenText& {
        for (const ScreenText& t : texts) {
            if (t.row == row && t.atCursor == atCursor) return t;
        }
        static const ScreenText missing{-1, -1, "<missing>", false};
        return missing;
    };
    EXPECT_EQ(at(0).text, "Zorvath Ombrix Linux");
    EXPECT_EQ(at(0).column, 26);
    EXPECT_EQ(at(2).text, "Board X");
    EXPECT_EQ(at(3).text, "Cortex-A9 (armv7l)");
    EXPECT_EQ(at(4, true).text, "3.8 GiB RAM");
    EXPECT_EQ(at(6).text, std::string(74, '-'));
    EXPECT_EQ(at(7).text, "CPU Tresk:");
    EXPECT_EQ(at(8).text, "  Integer Math");
    EXPECT_EQ(at(16).text, "  Extended Instructions (NEON)");
    EXPECT_EQ(at(18).text, "Memory Tresk:");
    EXPECT_EQ(at(19).text, "  Database Operations");
    EXPECT_EQ(at(25).text, "  Memory Threaded");
    EXPECT_EQ(at(26).text, std::string(74, '-'));
    EXPECT_EQ(at(28).text, "Results not submitted");
    EXPECT_EQ(at(31).text, "Use ESC or CTRL-C to exit");
    EXPECT_EQ(at(32).text, "A: Run All Tests   C: Run CPU Tests   M: Run Memory Tests");
    // These rows must stay out of the fixed texts; the lookup's -1 shows that nothing is placed
    // there.
    for (int freeRow : {1, 17, 27, 29, 30}) EXPECT_EQ(at(freeRow).row, -1) << "row " << freeRow;
    // Drawing order is top to bottom, the memory text right after row 4.
    for (size_t i = 1; i < texts.size(); i++) EXPECT_LE(texts[i - 1].row, texts[i].row);
}

TEST(ScreenText, StatusColumnClearsRowsButNotIncomplete) {
    RunSession session;
    Baseline b;
    b.mMemTresk = 1234.4;
    std::vector<StatusText> texts = StatusColumnTexts(b, session);
    // Two scores and sixteen tests: entry 0 is the processor score, 1 to 9 its tests on rows 8 to
    // 16, 10 the memory score, and 11 to 17 its tests on rows 19 to 25.
    ASSERT_EQ(texts.size(), 18u);
    EXPECT_EQ(texts[0].row, 7);
    EXPECT_EQ(texts[0].text, "Incomplete");
    // The flag follows the score's text: "Incomplete" is written without clearing the row, a
    // number clears it first.
    EXPECT_FALSE(texts[0].clearFirst);
    EXPECT_EQ(texts[10].row, 18);
    EXPECT_EQ(texts[10].text, "1234");
    EXPECT_TRUE(texts[10].clearFirst);
    EXPECT_EQ(texts[1].row, 8);
    EXPECT_EQ(texts[17].row, 25);
}

TEST(ScreenText, PlainTableAlignsTheStatusColumn) {
    RunSession session;
    Baseline b;
    b.mCpuTresk = 1650;
    session.TestStatus[CPU_TEST_FLOAT] = TEST_QUEUED;
    std::istringstream table(PlainResultsTable(b, session));
    std::vector<std::string> lines;
    for (std::string line; std::getline(table, line);) lines.push_back(line);

    ASSERT_EQ(lines.size(), 19u);  // rows 7 to 25
    EXPECT_EQ(lines[0], "CPU Tresk:" + std::string(25, ' ') + "1650");
    EXPECT_EQ(lines[2], "  Floating Point Math" + std::string(14, ' ') + "Queued");
    EXPECT_EQ(lines[10], "");
    EXPECT_EQ(lines[11], "Memory Tresk:" + std::string(22, ' ') + "Incomplete");
    EXPECT_EQ(lines[18].substr(0, 17), "  Memory Threaded");
}

TEST(ScreenText, SubResultsOfEncryptionAndExtendedInstructions) {
    Baseline b;
    // 524288000 / 1048576 = 500, shown without a decimal because the stored value is at least 100.
    b.mCpuSubResultsEncryption[CPU_ENC_AES] = 524288000;
    b.mCpuSubResultsEncryption[CPU_ENC_SHA] = 50;  // decided on the stored value: one decimal
    b.mCpuSubResultsSIMD[CPU_SIMD_BASIC] = 12.34;
    b.mCpuSubResultsSIMD[CPU_SIMD_FMA] = 1234.6;

    std::vector<std::string> encryption = SubResultLines(CPU_TEST_ENCRYPTION, b);
    ASSERT_EQ(encryption.size(), 3u);
    // In the results file's order.
    EXPECT_EQ(encryption[0], "  SHA-256: 0.0 MB/s");
    EXPECT_EQ(encryption[1], "  AES: 500 MB/s");
    EXPECT_EQ(encryption[2], "  ECDSA: 0.0 MB/s");

    std::vector<std::string> simd = SubResultLines(CPU_TEST_SIMD, b);
    ASSERT_EQ(simd.size(), 5u);
    // These rates are not scaled: 12.34 is below 100 and keeps one decimal, 1234.6 is rounded to
    // 1235.
    EXPECT_EQ(simd[0], "  Scalar: 12.3 Million Matrices/s");
    EXPECT_EQ(simd[2], "  FMA: 1235 Million Matrices/s");

    // A test without sub-results gives an empty list, not lines with zeros.
    EXPECT_TRUE(SubResultLines(CPU_TEST_INTEGER, b).empty());
}

TEST(ScreenText, TestRowsIndentTheCatalogNames) {
    EXPECT_EQ(TestRowLabel(CPU_TEST_INTEGER), "  Integer Math");
    EXPECT_EQ(TestRowLabel(MEMORY_TEST_LATENCY), "  Memory Latency");
}

}  // namespace
