#pragma once
// Helpers for the memory tests: a pretend MemAvailable figure, and the scratch
// working directories that keep the debug log a test reads its own.

#include <cstdint>

#include "memory/MemoryFitCheck.h"
#include "support/ScratchDirectory.h"

// While alive, the memory tests see `bytes` as MemAvailable.
class PretendMemAvailable {
public:
    explicit PretendMemAvailable(int64_t bytes) : mStandIn(MemAvailableSeam(), [bytes] { return bytes; }) {}

private:
    StandInFor<int64_t()> mStandIn;
};
