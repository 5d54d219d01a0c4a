#pragma once
// The processor speed probe's loop, in a source of its own that is built
// without optimisation, as the processor tests are (module.cmake): written
// the way they write theirs, step by step on local variables, which an
// unoptimised build keeps in memory; each step needs the one before it; and
// it reads the clock they read.

#include "common/Common.h"

// Runs the loop for one timing and returns its operations.
INT64 RunProbeLoop(int64_t timingNs);
