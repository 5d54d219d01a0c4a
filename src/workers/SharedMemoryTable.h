#pragma once
// The table that worker processes and threads share with their coordinator.
// One writer per field per run; no locks. Flags are raised with release
// stores after the values they announce, and read with acquire loads.

#include "common/Common.h"

typedef struct tagMEMORY_TABLE {
    volatile bool bStart;
    volatile bool bExitAll;
    volatile bool bProcessReady[MAX_TEST_WORKERS];
    volatile bool bProcessComplete[MAX_TEST_WORKERS];
    volatile double dRes[MAX_TEST_WORKERS];
    volatile double dSubResultsSIMD[MAX_TEST_WORKERS][NUM_SIMD_SUBTESTS];
    volatile double dSubResultsEncryption[MAX_TEST_WORKERS][NUM_ENCRYPTION_SUBTESTS];
} MEMORY_TABLE;

// A fresh zero-filled table, shared with every process forked afterwards.
// Without it no worker could report, and writing through a failed mapping
// would corrupt memory: the program stops with the system's reason.
MEMORY_TABLE* MapSharedTable();

// The process's one table, mapped as the program starts, before any
// worker can be forked, and never unmapped: every run resets the rows it
// uses (ResetHandOver) and a forked worker reaches the same table.
extern MEMORY_TABLE* const mTable;

// Table fields are shared with other processes: flags are raised with
// release stores after the values they announce and read with acquire loads,
// so a reader that sees a flag also sees the values (on ARM as on x86).
inline void SetFlag(volatile bool& flag, bool value) {
    __atomic_store_n(const_cast<bool*>(&flag), value, __ATOMIC_RELEASE);
}
inline bool ReadFlag(const volatile bool& flag) {
    return __atomic_load_n(const_cast<const bool*>(&flag), __ATOMIC_ACQUIRE);
}
// One indivisible 64-bit store (a plain double store may be split on 32-bit
// ARM), ordered after everything the worker did before it.
inline void StoreRate(volatile double& slot, double value) {
    __atomic_store(const_cast<double*>(&slot), &value, __ATOMIC_RELEASE);
}
inline double ReadRate(const volatile double& slot) {
    double value;
    __atomic_load(const_cast<const double*>(&slot), &value, __ATOMIC_ACQUIRE);
    return value;
}
