#pragma once
// The start line every multi-worker test shares: workers get ready, raise
// their flag and spin until the coordinator starts them all at once (or
// abandons the run), so their clocks start together and every processor is
// already busy when the timed run begins.

#include <sys/types.h>

#include "workers/SharedMemoryTable.h"

// Clears the flags and rates of workers 0 to count-1 before a run.
void ResetHandOver(int count);

// The process that coordinates the runs; set before workers are created,
// so a worker process can tell when its coordinator is gone.
void SetCoordinatorProcess(pid_t pid);

enum class StartSignal {
    Started,          // bStart: the timed run begins
    Abandoned,        // bExitAll: the coordinator gave the run up
    CoordinatorGone,  // the coordinating process has ended: nobody will read a result
};

// Announces that worker `index` is ready, then spins without sleeping until
// the start or the abandon signal, testing the abandon signal first. Now and
// then it also looks whether its coordinator process still exists, so that
// a worker never spins on for ever for nobody.
StartSignal WaitForCommonStart(int index);

// A worker's rate, then the flag that announces it.
void PostRate(int index, double rate);
