#include "cpu/Sorting.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <sstream>

#include "cpu/TestData.h"
#include "timing/WorkloadClock.h"
#include "cpu/Workloads.h"
#include "timing/PerformanceTimer.h"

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
void SortPass(const char* pszOrigRandArray, char* pszRandStringArray) {
    std::memcpy(pszRandStringArray, pszOrigRandArray, SORT_AREA_SIZE);
    std::qsort(pszRandStringArray, SORT_RECORD_COUNT, SORT_RECORD_SIZE, compare);
}

double SortRate(INT64 i64NumLoops, double timeElapsed) {
    return static_cast<double>(i64NumLoops) * static_cast<double>(SORT_RECORD_COUNT) / timeElapsed;
}

double SortStrings(int iTestDuration) {
    INT64 i64NumLoops = 0;
    std::unique_ptr<char[]> pszOrigRandArray(new (std::nothrow) char[SORT_AREA_SIZE]);
    std::unique_ptr<char[]> pszRandStringArray(new (std::nothrow) char[SORT_AREA_SIZE]);
    // Like the other workloads without their data: no rate.
    if (!pszOrigRandArray || !pszRandStringArray) return 0;
    FillSortRecords(pszOrigRandArray.get());

    INT64 timerStart = getTimeNSec();
    INT64 timerEndTime = EndTimeAfter(timerStart, iTestDuration);
    INT64 timerStop;
    for (;;) {
        SortPass(pszOrigRandArray.get(), pszRandStringArray.get());
        ++i64NumLoops;
        timerStop = getTimeNSec();
        if (timerStop > timerEndTime) break;
    }
    pszOrigRandArray.reset();
    pszRandStringArray.reset();

    double timeElapsed = SecondsBetween(timerStart, timerStop);
    std::ostringstream message;
    message << "SORT TEST: Time Elapsed = " << timeElapsed << ", Loops = " << i64NumLoops;
    Logger(message.str());
    return SortRate(i64NumLoops, timeElapsed);
}
