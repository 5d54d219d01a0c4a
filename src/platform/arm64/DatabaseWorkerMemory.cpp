#include "memory/MemoryFitCheck.h"

// bench_database_worker -d 150 (three rounds) of the arm64 build under
// qemu-aarch64: 429.0 MiB resident at the peak as the host sees it, SQLite's
// own high-water mark 329.9 MiB. The emulator's share, 14.8 MiB, is the
// difference of the peaks before the worker's data under the emulator
// (18.7 MiB) and natively (3.9 MiB); the worker itself: 414.2 MiB.
uint64_t MeasuredDatabaseWorkerPeakBytes() { return 415ULL * 1048576; }
