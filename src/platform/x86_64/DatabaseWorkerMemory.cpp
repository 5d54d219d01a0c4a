#include "memory/MemoryFitCheck.h"

// bench_database_worker -d 20 (seven rounds) on an x86_64 machine with
// glibc: 405.9 MiB resident at the peak, of which SQLite's own high-water
// mark was 329.9 MiB; forked workers of the whole test showed 403 to 406 MiB.
// The peak is reached from the second round on, not in the first.
uint64_t MeasuredDatabaseWorkerPeakBytes() { return 406ULL * 1048576; }
