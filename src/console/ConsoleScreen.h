#pragma once
// The status screen of one console run, with the messages on its free rows
// (where results were saved, what the evidence says, the extra keys of the
// interactive screen) kept through redraws.

#include <map>
#include <string>

#include "console/RunSession.h"
#include "console/Sequences.h"
#include "console/Terminal.h"
#include "results/Baseline.h"

class ConsoleScreen {
public:
    ConsoleScreen(Baseline& b, const RunSession& session, bool interactive)
        : mRecord(b), mSession(session), mInteractive(interactive) {}

    bool Open() { return mTerminal.Open(); }
    void Close() { mTerminal.Close(); }
    bool IsOpen() const { return mTerminal.IsOpen(); }

    void Redraw();
    void ShowMessage(const std::string& message);
    // Rows of messages (MESSAGE_ROW, EVIDENCE_ROW) stay through redraws.
    void ShowRow(int row, const std::string& message);
    // The processor kinds on their row, where the window has room for the
    // whole line; it stays through redraws.
    void ShowKinds(const std::string& line);
    // The status column before each run: keys typed during a sequence are
    // dropped, and a resized window is drawn anew.
    StatusDisplay StatusDisplayForRuns();
    int NextKey();
    void DropTypedKeys();

private:
    void DrawAll();

    Baseline& mRecord;
    const RunSession& mSession;
    bool mInteractive;
    std::map<int, std::string> mRows;
    std::string mKinds;
    TerminalScreen mTerminal;
};
