#include "console/Terminal.h"

#include <curses.h>
#include <signal.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/WriteAll.h"
#include "console/Interrupts.h"

namespace {

// Short enough to feel immediate, long enough for arrow keys to arrive whole.
const int ESCAPE_DELAY_MS = 25;
// The key loop wakes this often to notice a stop asked for by a signal.
const int KEY_POLL_MS = 100;
const int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

SCREEN* activeScreen = nullptr;
// What the crash handler needs, prepared beforehand: only write(2), dup2
// and tcsetattr are safe there.
termios savedModes;
bool haveSavedModes = false;
char leaveSequence[256] = "";
int savedStderr = -1;        // the real standard error while the screen is up
FILE* keptStderr = nullptr;  // what was written to standard error meanwhile

void AppendCapability(const char* name) {
    char* capability = tigetstr(const_cast<char*>(name));
    if (capability == nullptr || capability == reinterpret_cast<char*>(-1)) return;
    if (std::strlen(leaveSequence) + std::strlen(capability) + 1 < sizeof(leaveSequence)) {
        std::strcat(leaveSequence, capability);
    }
}

void KeepStderrAside() {
    keptStderr = std::tmpfile();
    if (keptStderr == nullptr) return;
    std::fflush(stderr);
    savedStderr = dup(STDERR_FILENO);
    if (savedStderr < 0 || dup2(fileno(keptStderr), STDERR_FILENO) < 0) {
        if (savedStderr >= 0) close(savedStderr);
        savedStderr = -1;
        std::fclose(keptStderr);
        keptStderr = nullptr;
    }
}

// Puts the real standard error back and copies what was kept onto it; plain
// system calls only, so the interrupt watcher can use it too.
void ReplayStderr() {
    if (savedStderr < 0) return;
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);
    savedStderr = -1;
    int keptFd = fileno(keptStderr);
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        ssize_t got = pread(keptFd, buffer, sizeof(buffer), offset);
        if (got <= 0) break;
        WriteAll(STDERR_FILENO, buffer, static_cast<size_t>(got));
        offset += got;
    }
}

void RestoreAfterCrash(int sig) {
    if (savedStderr >= 0) dup2(savedStderr, STDERR_FILENO);
    if (haveSavedModes) tcsetattr(STDOUT_FILENO, TCSANOW, &savedModes);
    WriteAll(STDOUT_FILENO, leaveSequence, std::strlen(leaveSequence));
    signal(sig, SIG_DFL);
    raise(sig);
}

void SetCrashHandlers(void (*handler)(int)) {
    for (int sig : CRASH_SIGNALS) signal(sig, handler);
}

// Run by the interrupt watcher, which holds the console lock.
void LeaveScreen() {
    if (activeScreen == nullptr) return;
    endwin();
    ReplayStderr();
}

}  // namespace

TerminalScreen::~TerminalScreen() { Close(); }

bool TerminalScreen::Open() {
    if (mOpen || !isatty(STDOUT_FILENO)) return false;
    {
        std::lock_guard<std::mutex> lock(ConsoleLock());
        haveSavedModes = tcgetattr(STDOUT_FILENO, &savedModes) == 0;
        activeScreen = newterm(nullptr, stdout, stdin);
        if (activeScreen == nullptr) return false;
        set_term(activeScreen);
        leaveSequence[0] = '\0';
        AppendCapability("sgr0");
        AppendCapability("cnorm");
        AppendCapability("rmcup");
        cbreak();  // not raw: Ctrl-C must still raise SIGINT
        noecho();
        keypad(stdscr, TRUE);
        set_escdelay(ESCAPE_DELAY_MS);
        timeout(KEY_POLL_MS);
        curs_set(0);
        KeepStderrAside();
        SetCrashHandlers(RestoreAfterCrash);
        mOpen = true;
    }
    SetTerminalRestorer(LeaveScreen);
    return true;
}

void TerminalScreen::Close() {
    if (!mOpen) return;
    SetTerminalRestorer(nullptr);
    std::lock_guard<std::mutex> lock(ConsoleLock());
    SetCrashHandlers(SIG_DFL);
    endwin();
    delscreen(activeScreen);
    activeScreen = nullptr;
    std::fflush(stderr);
    ReplayStderr();
    if (keptStderr != nullptr) std::fclose(keptStderr);
    keptStderr = nullptr;
    mOpen = false;
}

int WaitForKey() { return getch(); }

bool DiscardPendingKeys() {
    bool resized = false;
    timeout(0);
    for (int key = getch(); key != ERR; key = getch()) {
        if (key == KEY_RESIZE) resized = true;
    }
    timeout(KEY_POLL_MS);
    return resized;
}

void ClearForRedraw() {
    erase();
    clearok(stdscr, TRUE);
}
