#pragma once
// Results files written by the program's own Save, for tests that read them
// back (the reader, comparisons, reports).

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "results/Baseline.h"
#include "results/TestCatalog.h"
#include "support/DescribedBoard.h"

// A record of a plausible machine whose every figure is `scale` times a
// distinct base value, so a swapped key or column shows.
inline Baseline ScaledRecord(double scale) {
    Baseline b = DescribedBoardAndSystem();
    for (int i = 0; i < NUM_TESTS; i++) b.mTestResults[i] = scale * (1000 + 10 * i);
    for (int i = 0; i < NUM_SIMD_SUBTESTS; i++) b.mCpuSubResultsSIMD[i] = scale * (200 + i);
    for (int i = 0; i < NUM_ENCRYPTION_SUBTESTS; i++) b.mCpuSubResultsEncryption[i] = scale * (300 + i);
    b.mCpuTresk = scale * 1650.5;
    b.mMemTresk = scale * 999.25;
    return b;
}

// Saves `b` at `path` (the save stamps it with the current time).
inline void SaveRecord(Baseline& b, const std::string& path) { ASSERT_TRUE(b.Save(path)); }

// Runs of tests as an evidence file lists them: per test, each run's figure
// in the unit the results are shown in.
using RunsOfTests = std::vector<std::pair<int, std::vector<double>>>;

// `b` with each listed test's figure made as a run makes it: the mean of its
// runs that delivered (other than 0), so evidence of these runs explains it.
inline Baseline WithFiguresOfRuns(Baseline b, const RunsOfTests& tests) {
    for (const auto& [test, runs] : tests) {
        double sum = 0;
        int delivered = 0;
        for (double run : runs) {
            if (run == 0) continue;
            sum += run;
            delivered++;
        }
        b.mTestResults[test] = delivered == 0 ? 0 : sum / delivered * TEST_CATALOG[test].displayDivisor;
    }
    return b;
}
