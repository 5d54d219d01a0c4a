#pragma once
// The start hand-over every multi-worker test shares: workers get ready,
// raise their flag and spin until the coordinator starts them all at once
// (or abandons the run), so their clocks start together and every processor
// is already busy when the timed run begins.

#include "workers/SharedMemoryTable.h"

// Clears the flags and rates of workers 0 to count-1 before a run.
inline void ResetHandOver(int count) {
    SetFlag(mTable->bStart, false);
    SetFlag(mTable->bExitAll, false);
    for (int i = 0; i < count; i++) {
        SetFlag(mTable->bProcessReady[i], false);
        SetFlag(mTable->bProcessComplete[i], false);
        StoreRate(mTable->dRes[i], 0);
    }
}

// Announces that worker `index` is ready, then spins without sleeping until
// the start or the abandon signal; either one ends the wait. True when the
// run was started, false when it was abandoned.
inline bool WaitForCommonStart(int index) {
    SetFlag(mTable->bProcessReady[index], true);
    while (true) {
        if (ReadFlag(mTable->bExitAll)) return false;
        if (ReadFlag(mTable->bStart)) return true;
    }
}
