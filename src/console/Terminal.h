#pragma once
// The terminal session of the console screen: set up on standard output,
// restored on every way out (normal end, error, signal, crash). While the
// screen is up, standard error is kept aside and shown once it is gone, so
// messages of the runners and of saving neither scribble over the screen
// nor get lost. While a run may be abandoned (BeginAbandonable), a thread
// of the screen reads the keys: ESC stops the run as Ctrl-C does, the
// screen's legend says so; other keys typed meanwhile are dropped.

class TerminalScreen {
public:
    TerminalScreen() = default;
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;
    ~TerminalScreen();

    // False, leaving the terminal untouched, when standard output is no
    // terminal or the terminal type is unknown.
    bool Open();
    void Close();
    bool IsOpen() const { return mOpen; }

private:
    bool mOpen = false;
};

// The calls below expect an open screen and the console lock held.

// Waits a short while for a key; ERR when none came.
int WaitForKey();
// Drops the keys typed meanwhile; true when one of them was a window resize.
bool DiscardPendingKeys();
// Clears the screen and repaints it whole at the next refresh.
void ClearForRedraw();
