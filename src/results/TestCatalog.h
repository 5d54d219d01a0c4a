#pragma once
// One row per test, indexed by TEST_NUMBERS: everything the screen, the
// result texts, the composite scores, the results file and the command line
// need to know about a test lives here.

#include <string>

#include "common/Common.h"

struct TestDescriptor {
    TEST_NUMBERS number;
    const char* screenLabel;   // left column of the status screen
    const char* shortName;     // command-line name (--test NAME)
    double displayDivisor;     // stored value / divisor = number in the result text
    const char* unitText;      // appended to the number in the result text
    bool alwaysWholeNumber;    // result text has no decimal even below 100
    double compositeDivisor;   // stored value / divisor before weighting
    double compositeWeight;    // single-precision weight widened to double
    const char* resultsKey;    // key in the Results section of the results file
};

extern const TestDescriptor TEST_CATALOG[NUM_TESTS];

inline bool IsCpuTest(int testNumber) { return testNumber >= 0 && testNumber < NUM_CPU_TESTS; }
inline bool IsMemoryTest(int testNumber) { return testNumber >= NUM_CPU_TESTS && testNumber < NUM_TESTS; }

// The test whose number (0 to 15) or short name is given, or -1.
int FindTestByName(const std::string& name);
