#pragma once
// The string sorting workload, split so the generated records and the
// sorted work area can be checked.

#include "common/Common.h"

const int SORT_RECORD_COUNT = 500000;
const int SORT_STRING_LENGTH = 24;
const int SORT_RECORD_SIZE = SORT_STRING_LENGTH + 1;  // letters and their terminating zero
const int SORT_AREA_SIZE = SORT_RECORD_COUNT * SORT_RECORD_SIZE;

// Writes the SORT_RECORD_COUNT records of "A", "B" and "C" into
// pszOrigRandArray (SORT_AREA_SIZE bytes); the same records on every call.
void FillSortRecords(char* pszOrigRandArray);

// What a run of the timed loop leaves.
struct SortLoopResult {
    INT64 i64NumLoops;
    INT64 timerStart;
    INT64 timerStop;
};

// Copies the original records into the work area and sorts the copy, greatest
// first, over and over until more than iTestDuration seconds have gone by
// (with 0 seconds, exactly once).
SortLoopResult RunSortLoop(const char* pszOrigRandArray, char* pszRandStringArray, int iTestDuration);

// Strings sorted per second.
double SortRate(INT64 i64NumLoops, double timeElapsed);
