#pragma once
// Data the processor workloads compute on. Everything but the rand() share of
// the floating-point arrays comes from a freshly seeded generator, so every
// call and every worker process sees the same values.

#include <cstdlib>
#include <memory>
#include <random>

#include "common/Common.h"

// Seed of the generator behind every generated array, text and string set.
const unsigned int TESTDATA_SEED = 777;

// Arrays of TESTDATA_SIZE nonzero elements from malloc, or null when memory is
// short; the caller releases them with free.
int* SetUpRandomIntArray();
INT64* SetUpRandomInt64Array();
float* SetUpRandomflArray();
double* SetUpRandomdArray();

// Owns an array from the builders above and frees it on every path out.
struct FreeTestArray {
    void operator()(void* array) const { std::free(array); }
};
template <typename T>
using TestArray = std::unique_ptr<T[], FreeTestArray>;

// qsort comparison of two zero-terminated byte strings, ordering the greatest
// first.
int compare(const void* first, const void* second);

// Fills iSize bytes with lower-case letters and spaces; the same text on every
// call.
void NEWFillRandomData(UCHAR* pbDataBuffer, int iSize);
