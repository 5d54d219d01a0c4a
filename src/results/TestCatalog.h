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
#include "results/Baseline.h"

// One figure a test files besides its own result (encryption's three
// sub-tests, the extended-instructions kernels).
struct SubResultDescriptor {
    int slot;                // index into the test's sub-result array (CPU_SUBTEST_*)
    const char* label;       // shown under the test's result
    const char* resultsKey;  // key in the Results section of the results file
};

// Which of the record's sub-result arrays a test fills: the one place that
// says so. Every record (Baseline, a stored results file, the workers'
// table rows) picks its array through SubResultArray below.
enum class SubResultSet { None, Encryption, Simd };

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
    SubResultSet subResultSet;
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
    {CPU_TEST_INTEGER,          "Integer Math",                  "integer",       1.0,      "Million Operations/s", false, 1.0,      0.14900199f,  "CPU_INTEGER_MATH",       nullptr, 0, SubResultSet::None},
    {CPU_TEST_FLOAT,            "Floating Point Math",           "float",         1.0,      "Million Operations/s", false, 1.0,      0.271312f,    "CPU_FLOATINGPOINT_MATH", nullptr, 0, SubResultSet::None},
    {CPU_TEST_PRIME,            "Prime Numbers",                 "prime",         1000000.0, "Million Primes/s",    false, 1000000.0, 296.1871f,   "CPU_PRIME",              nullptr, 0, SubResultSet::None},
    {CPU_TEST_SORTING,          "Sorting",                       "sort",          1000.0,   "Thousand Strings/s",   false, 1000.0,   0.3923107f,   "CPU_SORTING",            nullptr, 0, SubResultSet::None},
    {CPU_TEST_ENCRYPTION,       "Encryption",                    "encryption",    1048576.0, "MB/s",                false, 1048576.0, 0.8766779f,  "CPU_ENCRYPTION",         ENCRYPTION_SUB_RESULTS, NUM_ENCRYPTION_SUBTESTS, SubResultSet::Encryption},
    {CPU_TEST_COMPRESSION,      "Compression",                   "compression",   1048576.0, "MB/s",                false, 1024.0,   0.034970332f, "CPU_COMPRESSION",        nullptr, 0, SubResultSet::None},
    {CPU_TEST_SINGLE_THREAD,    "CPU Single Threaded",           "single-thread", 1.0,      "Million Operations/s", false, 1.0,      4.908772f,    "CPU_SINGLETHREAD",       nullptr, 0, SubResultSet::None},
    {CPU_TEST_PHYSICS,          "Physics",                       "physics",       1.0,      "Frames/s",             false, 1.0,      17.81818182,  "CPU_PHYSICS",            nullptr, 0, SubResultSet::None},
    {CPU_TEST_SIMD,             "Extended Instructions (NEON)",  "simd",          1.0,      "Million Matrices/s",   false, 1.0,      0.7584847f,   "CPU_MATRIX_MULT_SSE",    SIMD_SUB_RESULTS, NUM_SIMD_SUBTESTS, SubResultSet::Simd},
    {MEMORY_TEST_DATABASE,      "Database Operations",           "database",      1.0,      "Thousand Operations/s", false, 1.0,     2.5,          "ME_ALLOC_S",             nullptr, 0, SubResultSet::None},
    {MEMORY_TEST_READ_CACHED,   "Memory Read Cached",            "read-cached",   1.0,      "MB/s",                 false, 1.0,      0.07781762f,  "ME_READ_S",              nullptr, 0, SubResultSet::None},
    {MEMORY_TEST_READ_UNCACHED, "Memory Read Uncached",          "read-uncached", 1.0,      "MB/s",                 false, 1.0,      0.17157659f,  "ME_READ_L",              nullptr, 0, SubResultSet::None},
    {MEMORY_TEST_WRITE,         "Memory Write",                  "write",         1.0,      "MB/s",                 false, 1.0,      0.28205436f,  "ME_WRITE",               nullptr, 0, SubResultSet::None},
    {MEMORY_TEST_AVAILABLE_RAM, "Available RAM",                 "ram",           1.0,      "Megabytes",            true,  1.0,      0.44326615f,  "ME_LARGE",               nullptr, 0, SubResultSet::None},
    {MEMORY_TEST_LATENCY,       "Memory Latency",                "latency",       1.0,      "Nanoseconds",          true,  1.0,      48454.33f,    "ME_LATENCY",             nullptr, 0, SubResultSet::None},
    {MEMORY_TEST_THREADED,      "Memory Threaded",               "threaded",      1.0,      "MB/s",                 false, 1.0,      0.12614945f,  "ME_THREADED",            nullptr, 0, SubResultSet::None},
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

// The two groups of tests, each condensed into its composite score. The
// sequences, the scores, the screen, the results file and the comparisons
// read a group's range and score from its row.
enum TEST_GROUP { CPU_TEST_GROUP = 0, MEMORY_TEST_GROUP = 1 };
const int NUM_TEST_GROUPS = 2;

struct TestGroupDescriptor {
    TEST_GROUP number;
    const char* name;       // "CPU tests"
    const char* scoreName;  // "CPU Tresk"
    TEST_NUMBERS firstTest;
    TEST_NUMBERS lastTest;
    double Baseline::*score;  // where the record keeps the composite score
    double scoreFactor;       // the harmonic mean is multiplied by this
    const char* resultsKey;   // key of the score in the Results section of the results file
    int scoreRow;             // screen row of the score; the group's tests follow it row by row
    TEST_AUTORUN sequence;    // the auto-run mode (and key) that runs this group alone

    constexpr int TestCount() const { return lastTest - firstTest + 1; }
    constexpr bool Contains(int test) const { return test >= firstTest && test <= lastTest; }
};

// clang-format off
inline constexpr TestGroupDescriptor TEST_GROUPS[NUM_TEST_GROUPS] = {
    // number            name            score           first               last                  record's score         factor  results key  row  sequence
    {CPU_TEST_GROUP,    "CPU tests",    "CPU Tresk",    CPU_TEST_INTEGER,     CPU_TEST_SIMD,        &Baseline::mCpuTresk,  1.65,   "SUMM_CPU",  7,   AUTO_RUN_CPU},
    {MEMORY_TEST_GROUP, "Memory tests", "Memory Tresk", MEMORY_TEST_DATABASE, MEMORY_TEST_THREADED, &Baseline::mMemTresk,  1.0,    "SUMM_ME",   18,  AUTO_RUN_MEMORY},
};
// clang-format on

constexpr bool GroupsCoverTheCatalog() {
    int next = 0;
    for (const TestGroupDescriptor& group : TEST_GROUPS) {
        if (group.firstTest != next || group.lastTest < group.firstTest) return false;
        next = group.lastTest + 1;
    }
    return next == NUM_TESTS;
}
static_assert(RowsFollowTestNumbers(TEST_GROUPS, 0), "TEST_GROUPS rows must follow TEST_GROUP");
static_assert(GroupsCoverTheCatalog(), "TEST_GROUPS must cover the tests in order, each once");
static_assert(TEST_GROUPS[CPU_TEST_GROUP].TestCount() == NUM_CPU_TESTS, "NUM_CPU_TESTS is the CPU group's size");

// The group test `testNumber` belongs to (the number must be 0 to 15).
inline constexpr const TestGroupDescriptor& GroupOf(int testNumber) {
    return TEST_GROUPS[CPU_TEST_GROUP].Contains(testNumber) ? TEST_GROUPS[CPU_TEST_GROUP]
                                                            : TEST_GROUPS[MEMORY_TEST_GROUP];
}

inline constexpr bool IsCpuTest(int testNumber) { return TEST_GROUPS[CPU_TEST_GROUP].Contains(testNumber); }
inline constexpr bool IsMemoryTest(int testNumber) { return TEST_GROUPS[MEMORY_TEST_GROUP].Contains(testNumber); }
// Latency is the one result where a smaller figure is the better one.
inline constexpr bool LowerIsBetter(int testNumber) { return testNumber == MEMORY_TEST_LATENCY; }

// The array of test `testNumber`'s sub-results in a record that keeps
// encryption's and the extended-instructions kernels' figures in the two
// arrays given, indexed by the catalog's slots; nullptr for a test without
// sub-results.
template <typename Value>
Value* SubResultArray(int testNumber, Value* encryption, Value* simd) {
    if (testNumber < 0 || testNumber >= NUM_TESTS) return nullptr;
    switch (TEST_CATALOG[testNumber].subResultSet) {
    case SubResultSet::Encryption:
        return encryption;
    case SubResultSet::Simd:
        return simd;
    case SubResultSet::None:
        break;
    }
    return nullptr;
}

// The test whose number (0 to 15) or short name is given, or -1.
int FindTestByName(const std::string& name);
