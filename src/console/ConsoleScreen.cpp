/*
 * Paints the status screen and remembers the text of its free rows, so a full repaint can bring it
 * back. Drawing goes through ShowRow, ShowKinds, ShowStatus or Redraw, which take the console lock
 * for themselves. That lock is not recursive, so DrawAll takes none and relies on its caller to
 * hold it.
 */
#include "console/ConsoleScreen.h"

#include <mutex>

#include "console/Interrupts.h"
#include "console/Screen.h"

namespace {

const char* const EXTRA_KEYS = "S: Submit Results";

}  // namespace

void ConsoleScreen::Redraw() {
    std::lock_guard<std::mutex> lock(ConsoleLock());
    DrawAll();
}

void ConsoleScreen::ShowMessage(const std::string& message) { ShowRow(MESSAGE_ROW, message); }

void ConsoleScreen::ShowRow(int row, const std::string& message) {
    std::lock_guard<std::mutex> lock(ConsoleLock());
    mRows[row] = message;
    PutConsoleRow(row, message);
}

void ConsoleScreen::ShowKinds(const std::string& line) {
    std::lock_guard<std::mutex> lock(ConsoleLock());
    mKinds = line;
    PutWholeConsoleRow(KINDS_ROW, mKinds);
}

void ConsoleScreen::ShowStatus(Baseline& results) {
    std::lock_guard<std::mutex> lock(ConsoleLock());
    if (DiscardPendingKeys()) {
        // Called directly, not through Redraw, because this thread already holds the lock.
        DrawAll();
    } else {
        PrintTestStatus(results, mSession);
    }
}

void ConsoleScreen::RunStarting(Baseline& results, const RunSession&, int) { ShowStatus(results); }

void ConsoleScreen::GroupScored(Baseline& results, const RunSession&) { ShowStatus(results); }

void ConsoleScreen::KindRunStarting(const std::string& what) { ShowMessage("Per kind: " + what + " ..."); }

void ConsoleScreen::WaitingForQuiet() { ShowRow(EVIDENCE_ROW, "Waiting for the machine to be quiet ..."); }

void ConsoleScreen::MachineBusy(const std::string& message) { ShowRow(EVIDENCE_ROW, message); }

void ConsoleScreen::KindsFound(const std::string& line) { ShowKinds(line); }

// The empty text replaces the stored one, so later repaints keep the row blank.
void ConsoleScreen::KindRunsDone() { ShowMessage(""); }

void ConsoleScreen::Saved(const std::string& message, const std::string& evidenceLine) {
    ShowMessage(message);
    ShowRow(EVIDENCE_ROW, evidenceLine);
}

void ConsoleScreen::Submitting() { ShowMessage("Submitting results ..."); }

void ConsoleScreen::Submitted(const std::string& message) {
    // Stored first, so the repaint that follows includes it.
    ShowMessage(message);
    Redraw();
}

int ConsoleScreen::NextKey() {
    // The signal watcher needs this lock too, so a stop is recorded only once the wait has
    // returned.
    std::lock_guard<std::mutex> lock(ConsoleLock());
    return WaitForKey();
}

void ConsoleScreen::DropTypedKeys() {
    std::lock_guard<std::mutex> lock(ConsoleLock());
    DiscardPendingKeys();
}

void ConsoleScreen::DrawAll() {
    ClearForRedraw();
    PrintMainScreen(mRecord);
    PrintTestStatus(mRecord, mSession);
    // These go on after the clear and the main screen, which would otherwise wipe them.
    for (const auto& [row, message] : mRows) PutConsoleRow(row, message);
    if (!mKinds.empty()) PutWholeConsoleRow(KINDS_ROW, mKinds);
    if (mInteractive) PutConsoleRow(EXTRA_KEYS_ROW, EXTRA_KEYS);
}
