#pragma once
// Plausible complete runs for the service's benches and tests: a different
// record for every index, spread over a few processor models, and the
// upload name a board would give its results file.

#include <string>

#include "results/Baseline.h"
#include "support/DescribedBoard.h"

inline Baseline SampleRun(int index) {
    static const char* const MODELS[] = {"Cortex-A7",  "Cortex-A53", "Cortex-A72",
                                         "Cortex-A76", "Cortex-A9",  "Cortex-A55"};
    Baseline b = DescribedBoardAndSystem();
    b.mProcessor = MODELS[index % (sizeof MODELS / sizeof MODELS[0])];
    b.mCpuFrequency = 1200 + index % 800;
    for (int i = 0; i < NUM_TESTS; i++) b.mTestResults[i] = 100 + i * 10 + index * 0.001;
    for (int i = 0; i < NUM_SIMD_SUBTESTS; i++) b.mCpuSubResultsSIMD[i] = 20 + i;
    for (int i = 0; i < NUM_ENCRYPTION_SUBTESTS; i++) b.mCpuSubResultsEncryption[i] = 30 + i;
    b.mCpuTresk = 500 + index % 300;
    b.mMemTresk = 400 + index % 200;
    return b;
}

inline std::string SampleUploadName(int index) { return "BL_2026121500" + std::to_string(100000 + index) + ".ox"; }
