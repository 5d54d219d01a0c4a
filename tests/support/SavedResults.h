#pragma once
// Results files written by the program's own Save, for tests that read them
// back (the reader, comparisons, reports).

#include <gtest/gtest.h>

#include <string>

#include "results/Baseline.h"

// A record of a plausible machine whose every figure is `scale` times a
// distinct base value, so a swapped key or column shows.
inline Baseline ScaledRecord(double scale) {
    Baseline b;
    for (int i = 0; i < NUM_TESTS; i++) b.mTestResults[i] = scale * (1000 + 10 * i);
    for (int i = 0; i < NUM_SIMD_SUBTESTS; i++) b.mCpuSubResultsSIMD[i] = scale * (200 + i);
    for (int i = 0; i < NUM_ENCRYPTION_SUBTESTS; i++) b.mCpuSubResultsEncryption[i] = scale * (300 + i);
    b.mCpuTresk = scale * 1650.5;
    b.mMemTresk = scale * 999.25;
    b.mArchitecture = "armv7l";
    b.mNumTestProcesses = 4;
    b.mProcessor = "Cortex-A9";
    b.mNumCores = 4;
    b.mCpuFrequency = 1500;
    b.mOS = "Debian GNU/Linux 12 (bookworm)";
    b.mKernel = "6.1.0-18-armmp";
    b.mDeviceModel = "Board: with colon";
    b.mManufacturer = "ARM";
    b.mMemory = 2048;
    b.mNumSockets = 1;
    b.mNumLogicals = 4;
    return b;
}

// Saves `b` at `path` (the save stamps it with the current time).
inline void SaveRecord(Baseline& b, const std::string& path) { ASSERT_TRUE(b.Save(path)); }
