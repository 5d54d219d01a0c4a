#pragma once
// The table that worker processes and threads share with their coordinator.
// One writer per field per run; no locks. Flags are raised with release
// stores after the values they announce, and read with acquire loads.

#include "record/Common.h"

typedef struct tagMEMORY_TABLE {
    volatile bool bStart;
    volatile bool bExitAll;
    volatile bool bProcessReady[MAX_TEST_WORKERS];
    volatile bool bProcessComplete[MAX_TEST_WORKERS];
    volatile double dRes[MAX_TEST_WORKERS];
    volatile double dSubResultsSIMD[MAX_TEST_WORKERS][NUM_SIMD_SUBTESTS];
    volatile double dSubResultsEncryption[MAX_TEST_WORKERS][NUM_ENCRYPTION_SUBTESTS];
} MEMORY_TABLE;

extern MEMORY_TABLE* mTable;
