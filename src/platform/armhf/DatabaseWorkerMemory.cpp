#include "memory/MemoryFitCheck.h"

// bench_database_worker -d 150 (five rounds) of the armhf build under
// qemu-arm: 421.4 MiB resident at the peak as the host sees it, SQLite's own
// high-water mark 325.0 MiB. The emulator's share, 13.8 MiB, is the
// difference of the peaks before the worker's data under the emulator
// (17.7 MiB) and natively (3.9 MiB); the worker itself: 407.6 MiB.
uint64_t MeasuredDatabaseWorkerPeakBytes() { return 408ULL * 1048576; }
