// The drawing code on a real ncurses screen whose output goes nowhere: the
// screen's own contents are read back, at the layout's size and smaller.

#include <curses.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/Screen.h"
#include "run/Sequences.h"
#include "support/DescribedBoard.h"

namespace {

// Gives a test a curses screen whose input and output are both /dev/null. A test calls Open with
// its window size first, then draws, then compares what Row reads back from stdscr. The fixture
// holds one screen at a time, so a test that goes through several sizes must end each with
// TearDown and null the three pointers before the next Open.
class DrawnScreen : public ::testing::Test {
protected:
    // The size is set by resizeterm once the screen exists, as /dev/null has no window size to
    // report. set_term makes the new screen the current one, so that stdscr refers to it.
    void Open(int rows, int columns) {
        mOutput = std::fopen("/dev/null", "w");
        mInput = std::fopen("/dev/null", "r");
        ASSERT_NE(mOutput, nullptr);
        ASSERT_NE(mInput, nullptr);
        mScreen = newterm(const_cast<char*>("xterm"), mOutput, mInput);
        ASSERT_NE(mScreen, nullptr) << "no terminfo entry for xterm";
        set_term(mScreen);
        ASSERT_EQ(resizeterm(rows, columns), OK);
    }

    // The null checks cover an Open that stopped at a failed assertion. The screen goes before the
    // files because endwin still writes to mOutput.
    void TearDown() override {
        if (mScreen != nullptr) {
            endwin();
            delscreen(mScreen);
        }
        if (mOutput != nullptr) std::fclose(mOutput);
        if (mInput != nullptr) std::fclose(mInput);
        session.Reset();
    }

    // The text of a row as the screen holds it, trailing blanks dropped.
    static std::string Row(int row) {
        char buffer[512] = "";
        if (mvwinnstr(stdscr, row, 0, buffer, sizeof(buffer) - 1) == ERR) return "<outside>";
        std::string text = buffer;
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
        // is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }

    // Fixes the values the expected rows depend on: 3906 MiB reads as 3.8 GiB, 20 seconds as "Very
    // Long", and 3 iterations give the "/3" of a running test.
    static Baseline Described() {
        Baseline b = DescribedBoard();
        b.mDeviceModel = "Board X";
        b.mMemory = 3906;
        b.mTestDuration = 20;
        b.mTestIterations = 3;
        return b;
    }

    // TearDown resets it, so a test that opens several screens sets its states again for each one.
    RunSession session;
    SCREEN* mScreen = nullptr;
    FILE* mOutput = nullptr;
    FILE* mInput = nullptr;
};

TEST_F(DrawnScreen, FullLayout) {
    Open(33, 80);
    Baseline b = Described();
    session.TestStatus[CPU_TEST_INTEGER] = TEST_RUNNING;
    session.TestIteration = 2;
    session.TestStatus[CPU_TEST_FLOAT] = TEST_QUEUED;
    // Under 100 a score keeps one decimal, so this one rounds up to "100.0" rather than "100".
    b.mCpuTresk = 99.95;
    PrintMainScreen(b);
    PrintTestStatus(b, session);

    EXPECT_EQ(Row(0), std::string(26, ' ') + "Zorvath Ombrix Linux");
    EXPECT_EQ(Row(1), "");
    EXPECT_EQ(Row(3), "Cortex-A9 (armv7l)");
    EXPECT_EQ(Row(4), "4 cores @ 1500 MHz  |  3.8 GiB RAM");
    EXPECT_EQ(Row(5), "Number of Processes: 4  |  Test Iterations: 3  |  Test Duration: Very Long");
    EXPECT_EQ(Row(7), "CPU Tresk:" + std::string(25, ' ') + "100.0");
    EXPECT_EQ(Row(8), "  Integer Math" + std::string(21, ' ') + "Running (2/3)");
    EXPECT_EQ(Row(9), "  Floating Point Math" + std::string(14, ' ') + "Queued");
    EXPECT_EQ(Row(18), "Memory Tresk:" + std::string(22, ' ') + "Incomplete");
    EXPECT_EQ(Row(28), "Results not submitted");
    EXPECT_EQ(Row(31), "Use ESC or CTRL-C to exit");
    EXPECT_EQ(Row(32), "A: Run All Tests   C: Run CPU Tests   M: Run Memory Tests");
}

// Draws twice on the same screen. Without clearing, "Queued" over "Running (1/3)" would leave
// "Queuedg (1/3)". The labels are not drawn here, so each row holds only what starts at column 35.
TEST_F(DrawnScreen, StatusRowsAreClearedBeforeShorterTexts) {
    Open(33, 80);
    Baseline b = Described();
    session.TestStatus[CPU_TEST_INTEGER] = TEST_RUNNING;
    b.mCpuTresk = 1234.4;
    PrintTestStatus(b, session);
    ASSERT_EQ(Row(8).substr(35), "Running (1/3)");
    ASSERT_EQ(Row(7).substr(35), "1234");

    session.TestStatus[CPU_TEST_INTEGER] = TEST_QUEUED;
    b.mCpuTresk = 12.5;
    PrintTestStatus(b, session);
    EXPECT_EQ(Row(8).substr(35), "Queued");
    EXPECT_EQ(Row(7).substr(35), "12.5");
}

TEST_F(DrawnScreen, NarrowWindowHasNoStatusColumn) {
    // The status column starts at 35, beyond this window's last column 29, while the title at
    // column 26 still has room for four characters.
    Open(33, 30);
    Baseline b = Described();
    session.TestStatus[CPU_TEST_INTEGER] = TEST_QUEUED;
    PrintMainScreen(b);
    PrintTestStatus(b, session);

    EXPECT_EQ(Row(0), std::string(26, ' ') + "Zorv");
    // The processor part takes 23 columns, which leaves seven for the memory text: "3.8 GiB".
    EXPECT_EQ(Row(4), "4 cores @ 1500 MHz  |  3.8 GiB");
    EXPECT_EQ(Row(5), "Number of Processes: 4  |  Tes");  // the memory text did not spill over
    EXPECT_EQ(Row(8), "  Integer Math");
    EXPECT_EQ(Row(32), "A: Run All Tests   C: Run CPU");
}

TEST_F(DrawnScreen, ShortWindowLosesTheLowerRows) {
    // Rows 0 to 19 exist, so the memory group keeps its heading and its first test.
    Open(20, 80);
    Baseline b = Described();
    PrintMainScreen(b);
    PrintTestStatus(b, session);
    EXPECT_EQ(Row(18), "Memory Tresk:" + std::string(22, ' ') + "Incomplete");
    // Only the 21 characters of the label are compared; the result text beside it is not part of
    // this check.
    EXPECT_EQ(Row(19).substr(0, 21), "  Database Operations");
    EXPECT_EQ(Row(20), "<outside>");
}

// A window smaller than the layout shows the layout's top left corner: each
// row that fits holds the start of the full row, and nothing lands beyond.
// The processor kinds mean nothing cut short: shown whole, or not at all.
TEST_F(DrawnScreen, TheKindsLineIsShownWholeWhereThereIsRoom) {
    const std::string line = "Processors: 4x Cortex-A76 2400 MHz + 4x Cortex-A55 1800 MHz";
    // The line is 59 characters long: 80 columns leave room to spare, 59 fit it exactly, and 58
    // are one too few.
    for (int columns : {80, static_cast<int>(line.size()), static_cast<int>(line.size()) - 1}) {
        Open(33, columns);
        // Text already in the row shows that it is cleared in every case, even when the new line
        // is too long to be drawn.
        PutConsoleRow(KINDS_ROW, "earlier text");
        PutWholeConsoleRow(KINDS_ROW, line);
        EXPECT_EQ(Row(KINDS_ROW), columns >= static_cast<int>(line.size()) ? line : "") << columns;
        // googletest calls TearDown once more after the test body. With the pointers nulled, that
        // call does not free the last screen and files a second time.
        TearDown();
        mScreen = nullptr;
        mOutput = nullptr;
        mInput = nullptr;
    }
}

TEST_F(DrawnScreen, TinyWindowsShowTheTopLeftOfTheLayout) {
    std::vector<std::string> full;
    // 80 must come first, as it stands for the full 33 by 80 layout that the other sizes are
    // compared with. The rest are square: at 26 the title at column 26 falls just outside, and at
    // 36 the status column shows a single character while three rows lie below the layout.
    for (int size : {80, 1, 5, 26, 36}) {
        if (size == 80) {
            Open(33, 80);
        } else {
            Open(size, size);
        }
        Baseline b = Described();
        session.TestStatus[CPU_TEST_INTEGER] = TEST_QUEUED;
        PrintMainScreen(b);
        PrintTestStatus(b, session);
        PutConsoleRow(MESSAGE_ROW, "Results saved to ./BL_1.ox");
        if (size == 80) {
            for (int row = 0; row < 33; row++) full.push_back(Row(row));
        } else {
            for (int row = 0; row < size; row++) {
                // A window taller than the layout's 33 rows shows nothing below them.
                std::string clipped = row < static_cast<int>(full.size()) ? full[row].substr(0, size) : "";
                // The cut can end in blanks that belonged to the middle of the full row. Row drops
                // such blanks, so they are dropped here too.
                clipped.erase(clipped.find_last_not_of(' ') + 1);
                EXPECT_EQ(Row(row), clipped) << size << "x" << size << ", row " << row;
            }
            EXPECT_EQ(Row(size), "<outside>") << size;
        }
        TearDown();
        mScreen = nullptr;
        mOutput = nullptr;
        mInput = nullptr;
    }
}

}  // namespace
