/*
 * Measures how many fixed-size strings are sorted per second. SortStrings fills one buffer with
 * records, then hands it to the timed loop with a second buffer that is overwritten and sorted on
 * each pass. Filling happens before the first clock reading, so it is not measured.
 */
#include "cpu/Sorting.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <sstream>

#include "cpu/TestData.h"
#include "cpu/Workloads.h"
#include "timing/PerformanceTimer.h"
#include "timing/WorkloadClock.h"

// The remainder 0, 1 or 2 picks the letter. The closing zero matters because compare runs until a
// difference or a zero byte.
void FillSortRecords(char* pszOrigRandArray) {
    std::minstd_rand rng(TESTDATA_SEED);
    for (int i = 0; i < SORT_RECORD_COUNT; ++i) {
        char* record = pszOrigRandArray + i * SORT_RECORD_SIZE;
        for (int j = 0; j < SORT_STRING_LENGTH; ++j) record[j] = static_cast<char>('A' + rng() % 3);
        record[SORT_STRING_LENGTH] = 0;
    }
}

// The copy is part of the timed work: every pass sorts the same unsorted
// input, never an already sorted one.
SortLoopResult RunSortLoop(const char* pszOrigRandArray, char* pszRandStringArray, int iTestDuration) {
    INT64 i64NumLoops = 0;
    INT64 timerStart = getTimeNSec();
    INT64 timerEndTime = EndTimeAfter(timerStart, iTestDuration);
    INT64 timerStop;
    for (;;) {
        std::memcpy(pszRandStringArray, pszOrigRandArray, SORT_AREA_SIZE);
        std::qsort(pszRandStringArray, SORT_RECORD_COUNT, SORT_RECORD_SIZE, compare);
        i64NumLoops++;
        timerStop = getTimeNSec();
        // The clock is tested only after a complete pass, so a run may overshoot its end. That
        // pass is counted and its time is included in timerStop.
        if (timerStop > timerEndTime) break;
    }
    return SortLoopResult{i64NumLoops, timerStart, timerStop};
}

// For example, 12 passes in 6 seconds give 12 * 500000 / 6 = 1,000,000 strings per second.
double SortRate(INT64 i64NumLoops, double timeElapsed) {
    return static_cast<double>(i64NumLoops) * static_cast<double>(SORT_RECORD_COUNT) / timeElapsed;
}

double SortStrings(int iTestDuration) {
    std::unique_ptr<char[]> pszOrigRandArray(new (std::nothrow) char[SORT_AREA_SIZE]);
    std::unique_ptr<char[]> pszRandStringArray(new (std::nothrow) char[SORT_AREA_SIZE]);
    // Like the other workloads without their data: no rate.
    if (!pszOrigRandArray || !pszRandStringArray) return 0;
    FillSortRecords(pszOrigRandArray.get());

    SortLoopResult run = RunSortLoop(pszOrigRandArray.get(), pszRandStringArray.get(), iTestDuration);
    pszOrigRandArray.reset();
    pszRandStringArray.reset();

    double timeElapsed = SecondsBetween(run.timerStart, run.timerStop);
    std::ostringstream message;
    message << "SORT TEST: Time Elapsed = " << timeElapsed << ", Loops = " << run.i64NumLoops;
    Logger(message.str());
    return SortRate(run.i64NumLoops, timeElapsed);
}
