#pragma once
// Ctrl-C and the terminating signals during a console run. One watcher
// thread takes them, so a stop never lands in the middle of a drawing or a
// save; inside a test run it ends the workers at once and leaves.

#include <functional>
#include <mutex>

const int INTERRUPTED_EXIT_STATUS = 130;

// Blocks SIGINT, SIGTERM, SIGHUP and SIGQUIT in the calling thread (call it
// before any other thread exists) and starts the watcher; ignores SIGXFSZ,
// so a write past a file-size limit fails with a reason. Worker processes
// forked afterwards get the default dispositions back and are killed when
// the program ends.
void InstallInterruptHandling();

// Held while the console draws or changes its state, so the watcher never
// restores the terminal in the middle of a drawing.
std::mutex& ConsoleLock();

// Brackets a stretch that may be abandoned at once (a test sequence, a
// submission): a signal inside it kills the workers, restores the terminal
// and exits with status 130, so nothing half-done is kept. Begin returns
// false, and nothing should start, when a stop is already pending.
bool BeginAbandonable();
void EndAbandonable();

// Brackets a stretch that a first stop signal only asks to end at its next
// pause (a soak, once its current run is over: the work polls
// PendingStopSignal) and a second abandons at once, as in the stretch
// above. `notice` is called, under the console lock, when the first one
// arrives. Begin returns false, and nothing should start, when a stop is
// already pending.
bool BeginStoppable(std::function<void()> notice);
void EndStoppable();

// The signal that asked to stop outside such a stretch, or 0.
int PendingStopSignal();

// For the thread that reads the keys while such a stretch runs (ESC stops a
// run as Ctrl-C does), both called with the console lock held: whether a
// stretch is running, and to abandon it exactly as Ctrl-C would (the
// workers killed, the terminal restored, the same message, status 130).
bool AbandonableHeld();
[[noreturn]] void AbandonAsInterruptedHeld();

// Keeps the stop signals away from the calling thread, for a thread that
// may be started before InstallInterruptHandling blocks them: they are the
// watcher's alone.
void BlockStopSignalsInThisThread();

// Called, under the console lock, before the program exits on a signal.
void SetTerminalRestorer(void (*restore)());

// Kills every child process of this process and reaps it, scanning again
// until none is left (a run may be forking its next worker meanwhile).
// Returns the number killed.
int TerminateChildProcesses();
