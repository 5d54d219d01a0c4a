#pragma once
// The status screen of one console run, with the messages on its free rows
// (where results were saved, what the evidence says, the extra keys of the
// interactive screen) kept through redraws. It is the display of the runs
// the screen's modes start.

#include <map>
#include <string>

#include "console/RunDisplay.h"
#include "console/Terminal.h"
#include "results/Baseline.h"
#include "run/RunSession.h"

class ConsoleScreen : public RunDisplay {
public:
    ConsoleScreen(Baseline& b, const RunSession& session, bool interactive)
        : mRecord(b), mSession(session), mInteractive(interactive) {}

    bool Open() { return mTerminal.Open(); }
    void Close() { mTerminal.Close(); }
    bool IsOpen() const { return mTerminal.IsOpen(); }

    void ShowMessage(const std::string& message);
    // Rows of messages (MESSAGE_ROW, EVIDENCE_ROW) stay through redraws.
    void ShowRow(int row, const std::string& message);
    // The processor kinds on their row, where the window has room for the
    // whole line; it stays through redraws.
    void ShowKinds(const std::string& line);
    int NextKey();
    void DropTypedKeys();

    // The status column before each run and once a group is scored: keys
    // typed during a sequence are dropped, and a resized window is drawn anew.
    void RunStarting(Baseline& results, const RunSession& session, int test) override;
    void GroupScored(Baseline& results, const RunSession& session) override;
    void KindRunStarting(const std::string& what) override;
    void Redraw() override;
    void WaitingForQuiet() override;
    void MachineBusy(const std::string& message) override;
    void KindsFound(const std::string& line) override;
    void KindRunsDone() override;
    void Saved(const std::string& message, const std::string& evidenceLine) override;
    void Submitting() override;
    void Submitted(const std::string& message) override;

private:
    void DrawAll();
    void ShowStatus(Baseline& results);

    Baseline& mRecord;
    const RunSession& mSession;
    bool mInteractive;
    std::map<int, std::string> mRows;
    std::string mKinds;
    TerminalScreen mTerminal;
};
