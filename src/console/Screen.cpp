#include "console/Screen.h"

#include <curses.h>

#include "common/TextCheck.h"
#include "console/ScreenText.h"

namespace {

bool MoveTo(int row, int column) { return wmove(stdscr, row, column) != ERR; }

// The machine's names and the messages come from files and other
// processes: nothing in them may act on the terminal.
void AddClipped(const std::string& text, int limit) {
    if (limit > 0) waddnstr(stdscr, VisibleText(text).c_str(), limit);
}

}  // namespace

// Each text goes where the layout puts it, a text "at the cursor" right
// after the one before on its row. Positions are counted here, not taken
// from the cursor: after a text that reaches the last column the cursor has
// wrapped, and what follows would land on the wrong row or over the text.
void PrintMainScreen(Baseline& b) {
    bool rowShown = false;
    int row = 0;
    int column = 0;
    for (const ScreenText& text : MainScreenTexts(b)) {
        if (!text.atCursor) {
            row = text.row;
            column = text.column;
            // A position outside the window makes the move fail: the row's
            // texts are skipped.
            rowShown = MoveTo(row, column);
        }
        if (rowShown && column < COLS && MoveTo(row, column)) AddClipped(text.text, COLS - column);
        column += static_cast<int>(text.text.size());
    }
    refresh();
}

void PrintTestStatus(Baseline& b, const RunSession& session) {
    for (const StatusText& text : StatusColumnTexts(b, session)) {
        // Clearing after a failed move would wipe whatever row the cursor is on.
        if (!MoveTo(text.row, startCol2)) continue;
        if (text.clearFirst) wclrtoeol(stdscr);
        // A mark is shown whole or not at all.
        bool markFits =
            !text.mark.empty() && static_cast<int>(text.text.size() + 2 + text.mark.size()) <= COLS - startCol2;
        AddClipped(markFits ? text.text + "  " + text.mark : text.text, COLS - startCol2);
    }
    refresh();
}

void PutConsoleRow(int row, const std::string& text) {
    if (!MoveTo(row, 0)) return;
    wclrtoeol(stdscr);
    AddClipped(text, COLS);
    refresh();
}

void PutWholeConsoleRow(int row, const std::string& text) {
    PutConsoleRow(row, static_cast<int>(text.size()) <= COLS ? text : "");
}
