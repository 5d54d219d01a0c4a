#pragma once
// Helpers for the memory tests: a pretend MemAvailable figure, and the scratch
// working directories that keep the debug log a test reads its own.

#include <cstdint>

#include "memory/MemoryFitCheck.h"
#include "support/ScratchDirectory.h"

#ifdef OMBRIX_TESTS_EMULATED
// qemu-arm passes sysinfo's figures on modulo 4 GiB: a free-memory sample
// there may be anything, even under 1 MiB.
const double SMALLEST_FREE_MIB = 0;
#else
const double SMALLEST_FREE_MIB = 1;
#endif

// While alive, the memory tests see `bytes` as MemAvailable.
class PretendMemAvailable {
public:
    explicit PretendMemAvailable(int64_t bytes) {
        SetMemAvailableSource([bytes] { return bytes; });
    }
    ~PretendMemAvailable() { SetMemAvailableSource(nullptr); }
};
