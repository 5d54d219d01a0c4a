#include "workers/HandOver.h"

#include <unistd.h>

namespace {

pid_t coordinatorProcess = 0;

// Rounds of the start-line spin between two looks at the parent process: a
// system call now and then, not in every round.
const unsigned PARENT_CHECK_ROUNDS = 65536;

// A worker thread runs in the coordinator's process; a worker process whose
// coordinator has ended has been handed to another parent.
bool CoordinatorGone() {
    if (coordinatorProcess == 0) return false;
    return getpid() != coordinatorProcess && getppid() != coordinatorProcess;
}

}  // namespace

void ResetHandOver(int count) {
    SetFlag(mTable->bStart, false);
    SetFlag(mTable->bExitAll, false);
    for (int i = 0; i < count; i++) {
        SetFlag(mTable->bProcessReady[i], false);
        SetFlag(mTable->bProcessComplete[i], false);
        StoreRate(mTable->dRes[i], 0);
    }
}

void SetCoordinatorProcess(pid_t pid) { coordinatorProcess = pid; }

StartSignal WaitForCommonStart(int index) {
    SetFlag(mTable->bProcessReady[index], true);
    for (unsigned round = 1;; round++) {
        if (ReadFlag(mTable->bExitAll)) return StartSignal::Abandoned;
        if (ReadFlag(mTable->bStart)) return StartSignal::Started;
        if (round % PARENT_CHECK_ROUNDS == 0 && CoordinatorGone()) return StartSignal::CoordinatorGone;
    }
}

void PostRate(int index, double rate) {
    StoreRate(mTable->dRes[index], rate);
    SetFlag(mTable->bProcessComplete[index], true);
}
