#pragma once
// The suite's tests, one row each, in TEST_NUMBERS order: everything the
// screen, the result texts, the Tresk scores, the results file, --test and
// the runners' tables know about a test is read from its row. A test's
// workload lives in its subsystem's folder; the runner of that folder
// (cpu/CpuRunner.cpp, memory/MemoryRunner.cpp) names it in a table keyed by
// the same enumerator, checked against this one when it is compiled.

#include <cstddef>
#include <string>

#include "common/Common.h"

// One figure a test files besides its own result (encryption's three
// sub-tests, the extended-instructions kernels).
struct SubResultDescriptor {
    int slot;                // index into the test's sub-result array (CPU_SUBTEST_*)
    const char* label;       // shown under the test's result
    const char* resultsKey;  // key in the Results section of the results file
};

struct TestDescriptor {
    TEST_NUMBERS number;
    const char* name;         // the test's name; the screen indents it by two
    const char* shortName;    // command-line name (--test NAME)
    double displayDivisor;    // stored value / divisor = number in the result text
    const char* unitText;     // appended to the number in the result text
    bool alwaysWholeNumber;   // result text has no decimal even below 100
    double compositeDivisor;  // stored value / divisor before weighting
    double compositeWeight;   // weight in the group's Tresk (see below)
    const char* resultsKey;   // key in the Results section of the results file
    // Sub-results in the order the results file lists them, which is also
    // the order their sums over the workers are formed in.
    const SubResultDescriptor* subResults;
    int subResultCount;
};

inline constexpr SubResultDescriptor ENCRYPTION_SUB_RESULTS[NUM_ENCRYPTION_SUBTESTS] = {
    {CPU_ENC_SHA, "SHA-256", "m_CPU_enc_SHA"},
    {CPU_ENC_AES, "AES", "m_CPU_enc_AES"},
    {CPU_ENC_ECDSA, "ECDSA", "m_CPU_enc_ECDSA"},
};

inline constexpr SubResultDescriptor SIMD_SUB_RESULTS[NUM_SIMD_SUBTESTS] = {
    {CPU_SIMD_BASIC, "Scalar", "CPU_mm"}, {CPU_SIMD_SSE, "NEON/SSE", "CPU_sse"},      {CPU_SIMD_FMA, "FMA", "CPU_fma"},
    {CPU_SIMD_AVX, "AVX", "CPU_avx"},     {CPU_SIMD_AVX512, "AVX-512", "CPU_avx512"},
};

// Weights: the Tresk scores were calibrated with single-precision weights,
// so each is written as a float literal and widens to exactly the double the
// scores have always used; physics and database are double constants.
// Compression's composite unit is KiB (divisor 1024), its display unit MiB.
// clang-format off
inline constexpr TestDescriptor TEST_CATALOG[NUM_TESTS] = {
    // number                     name                             short name       display   unit                   whole  composite   weight         results key
    {CPU_TEST_INTEGER,          "Integer Math",                  "integer",       1.0,      "Million Operations/s", false, 1.0,      0.14900199f,  "CPU_INTEGER_MATH",       nullptr, 0},
    {CPU_TEST_FLOAT,            "Floating Point Math",           "float",         1.0,      "Million Operations/s", false, 1.0,      0.271312f,    "CPU_FLOATINGPOINT_MATH", nullptr, 0},
    {CPU_TEST_PRIME,            "Prime Numbers",                 "prime",         1000000.0, "Million Primes/s",    false, 1000000.0, 296.1871f,   "CPU_PRIME",              nullptr, 0},
    {CPU_TEST_SORTING,          "Sorting",                       "sort",          1000.0,   "Thousand Strings/s",   false, 1000.0,   0.3923107f,   "CPU_SORTING",            nullptr, 0},
    {CPU_TEST_ENCRYPTION,       "Encryption",                    "encryption",    1048576.0, "MB/s",                false, 1048576.0, 0.8766779f,  "CPU_ENCRYPTION",         ENCRYPTION_SUB_RESULTS, NUM_ENCRYPTION_SUBTESTS},
    {CPU_TEST_COMPRESSION,      "Compression",                   "compression",   1048576.0, "MB/s",                false, 1024.0,   0.034970332f, "CPU_COMPRESSION",        nullptr, 0},
    {CPU_TEST_SINGLE_THREAD,    "CPU Single Threaded",           "single-thread", 1.0,      "Million Operations/s", false, 1.0,      4.908772f,    "CPU_SINGLETHREAD",       nullptr, 0},
    {CPU_TEST_PHYSICS,          "Physics",                       "physics",       1.0,      "Frames/s",             false, 1.0,      17.81818182,  "CPU_PHYSICS",            nullptr, 0},
    {CPU_TEST_SIMD,             "Extended Instructions (NEON)",  "simd",          1.0,      "Million Matrices/s",   false, 1.0,      0.7584847f,   "CPU_MATRIX_MULT_SSE",    SIMD_SUB_RESULTS, NUM_SIMD_SUBTESTS},
    {MEMORY_TEST_DATABASE,      "Database Operations",           "database",      1.0,      "Thousand Operations/s", false, 1.0,     2.5,          "ME_ALLOC_S",             nullptr, 0},
    {MEMORY_TEST_READ_CACHED,   "Memory Read Cached",            "read-cached",   1.0,      "MB/s",                 false, 1.0,      0.07781762f,  "ME_READ_S",              nullptr, 0},
    {MEMORY_TEST_READ_UNCACHED, "Memory Read Uncached",          "read-uncached", 1.0,      "MB/s",                 false, 1.0,      0.17157659f,  "ME_READ_L",              nullptr, 0},
    {MEMORY_TEST_WRITE,         "Memory Write",                  "write",         1.0,      "MB/s",                 false, 1.0,      0.28205436f,  "ME_WRITE",               nullptr, 0},
    {MEMORY_TEST_AVAILABLE_RAM, "Available RAM",                 "ram",           1.0,      "Megabytes",            true,  1.0,      0.44326615f,  "ME_LARGE",               nullptr, 0},
    {MEMORY_TEST_LATENCY,       "Memory Latency",                "latency",       1.0,      "Nanoseconds",          true,  1.0,      48454.33f,    "ME_LATENCY",             nullptr, 0},
    {MEMORY_TEST_THREADED,      "Memory Threaded",               "threaded",      1.0,      "MB/s",                 false, 1.0,      0.12614945f,  "ME_THREADED",            nullptr, 0},
};
// clang-format on

// True when every row of `rows` names the test of its position, counted
// from `firstTest`: tables keyed by TEST_NUMBERS check themselves with it.
template <typename Row, size_t N>
constexpr bool RowsFollowTestNumbers(const Row (&rows)[N], int firstTest) {
    for (size_t i = 0; i < N; i++) {
        if (static_cast<int>(rows[i].number) != firstTest + static_cast<int>(i)) return false;
    }
    return true;
}
static_assert(RowsFollowTestNumbers(TEST_CATALOG, 0), "TEST_CATALOG rows must follow TEST_NUMBERS");

inline constexpr bool IsCpuTest(int testNumber) { return testNumber >= 0 && testNumber < NUM_CPU_TESTS; }
inline constexpr bool IsMemoryTest(int testNumber) { return testNumber >= NUM_CPU_TESTS && testNumber < NUM_TESTS; }
// Latency is the one result where a smaller figure is the better one.
inline constexpr bool LowerIsBetter(int testNumber) { return testNumber == MEMORY_TEST_LATENCY; }

// The test whose number (0 to 15) or short name is given, or -1.
int FindTestByName(const std::string& name);
