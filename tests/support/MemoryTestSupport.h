#pragma once
// Helpers for the memory tests: a pretend MemAvailable figure, and the scratch
// working directories that keep the debug log a test reads its own.

#include <cstdint>

#include "common/Seams.h"
#include "memory/MemoryFitCheck.h"
#include "support/ScratchDirectory.h"

// While alive, the memory tests see `bytes` as MemAvailable.
class PretendMemAvailable {
public:
    explicit PretendMemAvailable(int64_t bytes) {
        Seams seams = ActiveSeams();
        seams.memAvailable = [bytes] { return bytes; };
        InjectSeams(seams);
    }
    ~PretendMemAvailable() { InjectSeams(Seams{}); }
};
