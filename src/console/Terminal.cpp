#include "console/Terminal.h"

#include <curses.h>
#include <poll.h>
#include <signal.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/WriteAll.h"
#include "console/Interrupts.h"

namespace {

// Short enough to feel immediate, long enough for arrow keys to arrive whole.
const int ESCAPE_DELAY_MS = 25;
const int ESCAPE_KEY = 27;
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

// The keys during a run: nobody else reads them then, so this thread does,
// and ESC stops the run as Ctrl-C does.
std::thread keyWatcher;
std::atomic<bool> watchingKeys{false};
bool resizedDuringRun = false;  // guarded by the console lock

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

// Reads the keys typed during a run (console lock held): ESC abandons the
// run; a resize is remembered for the next drawing; the rest is dropped, as
// keys typed during a run always were. True when there was any key.
bool ReadKeysOfRun() {
    bool any = false;
    timeout(0);
    for (int key = getch(); key != ERR; key = getch()) {
        any = true;
        if (key == ESCAPE_KEY) AbandonAsInterruptedHeld();
        if (key == KEY_RESIZE) resizedDuringRun = true;
    }
    timeout(KEY_POLL_MS);
    return any;
}

void WatchKeysDuringRuns() {
    BlockStopSignalsInThisThread();
    while (watchingKeys) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, KEY_POLL_MS) <= 0) continue;
        bool taken = false;
        {
            std::lock_guard<std::mutex> lock(ConsoleLock());
            if (activeScreen != nullptr && AbandonableHeld()) taken = ReadKeysOfRun();
        }
        // Keys for the key loop (no run), or input at its end: theirs to
        // read, not a reason to spin.
        if (!taken) usleep(KEY_POLL_MS * 1000);
    }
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
    watchingKeys = true;
    keyWatcher = std::thread(WatchKeysDuringRuns);
    return true;
}

void TerminalScreen::Close() {
    if (!mOpen) return;
    watchingKeys = false;
    if (keyWatcher.joinable()) keyWatcher.join();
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
    bool resized = resizedDuringRun;
    resizedDuringRun = false;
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
