#include "console/Screen.h"

#include <curses.h>

#include "console/ScreenText.h"

namespace {

bool MoveTo(int row, int column) { return wmove(stdscr, row, column) != ERR; }

void AddClipped(const std::string& text, int limit) {
    if (limit > 0) waddnstr(stdscr, text.c_str(), limit);
}

// A position outside the window makes the move fail: the text is skipped.
bool PutText(int row, int column, const std::string& text) {
    if (!MoveTo(row, column)) return false;
    AddClipped(text, COLS - column);
    return true;
}

}  // namespace

void PrintMainScreen(Baseline& b) {
    bool previousPut = false;
    for (const ScreenText& text : MainScreenTexts(b)) {
        if (!text.atCursor) {
            previousPut = PutText(text.row, text.column, text.text);
        } else if (previousPut) {
            // Only what is left of the row: a longer text would wrap onto
            // the next row and leave stray characters there.
            AddClipped(text.text, COLS - getcurx(stdscr));
        }
    }
    refresh();
}

void PrintTestStatus(Baseline& b) {
    for (const StatusText& text : StatusColumnTexts(b)) {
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
