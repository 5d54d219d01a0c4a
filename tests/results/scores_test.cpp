/*
 * Checks the way from stored figures to what is shown: the text of one result, its average over
 * the iterations, its reset and the two composite scores. All of these work on a Baseline, where
 * the figures are kept in their raw unit. For a composite score each result is divided by its unit
 * and multiplied by its weight, except latency, where the weight is divided by the result because
 * less is better. COMPOSITE_ROWS repeats these numbers beside the catalog; one test compares the
 * two, and the others use the rows backwards to build records whose score is known beforehand.
 */
#include "results/Scores.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "results/TestCatalog.h"

namespace {

struct TextCase {
    int test;
    double stored;
    const char* text;
};

TEST(ResultText, FormatsEveryTestWithItsUnitAndDecimals) {
    // Where a test shows decimals, a stored value below 100 gets one and a value from 100 up gets
    // none. So 99.99 becomes "100.0" by rounding, while 100.4 becomes "100". Available RAM and
    // latency show none even below 100. The unit is applied afterwards: 524288000 / 1048576 gives
    // 500 MB/s.
    const TextCase cases[] = {
        {CPU_TEST_INTEGER, 99.94, "99.9 Million Operations/s"},
        {CPU_TEST_INTEGER, 100.4, "100 Million Operations/s"},
        {CPU_TEST_FLOAT, 0, "0.0 Million Operations/s"},
        // The decimal is chosen on the stored value, before scaling.
        {CPU_TEST_PRIME, 25300000, "25 Million Primes/s"},
        {CPU_TEST_PRIME, 50, "0.0 Million Primes/s"},
        {CPU_TEST_SORTING, 1234567, "1235 Thousand Strings/s"},
        {CPU_TEST_ENCRYPTION, 524288000, "500 MB/s"},
        {CPU_TEST_COMPRESSION, 3145728, "3 MB/s"},
        {CPU_TEST_SINGLE_THREAD, 12.26, "12.3 Million Operations/s"},
        {CPU_TEST_PHYSICS, 59.96, "60.0 Frames/s"},
        {CPU_TEST_SIMD, 250.4, "250 Million Matrices/s"},
        {MEMORY_TEST_DATABASE, 42.42, "42.4 Thousand Operations/s"},
        {MEMORY_TEST_READ_CACHED, 4096.6, "4097 MB/s"},
        {MEMORY_TEST_READ_UNCACHED, 99.99, "100.0 MB/s"},
        {MEMORY_TEST_WRITE, 1500, "1500 MB/s"},
        {MEMORY_TEST_AVAILABLE_RAM, 87.4, "87 Megabytes"},
        {MEMORY_TEST_LATENCY, 85.6, "86 Nanoseconds"},
        {MEMORY_TEST_THREADED, 7.06, "7.1 MB/s"},
    };
    for (const TextCase& c : cases) {
        Baseline b;
        b.mTestResults[c.test] = c.stored;
        EXPECT_EQ(GetFormattedResult(c.test, b), c.text) << "test " << c.test << " value " << c.stored;
    }
}

TEST(ResultText, NumberOutsideTheTestsGivesEmptyText) {
    Baseline b;
    // The two numbers next to the valid range of 0 to NUM_TESTS - 1. They must be turned away
    // before they are used as an index.
    EXPECT_EQ(GetFormattedResult(-1, b), "");
    EXPECT_EQ(GetFormattedResult(NUM_TESTS, b), "");
}

TEST(TestScore, AverageDividesResultAndOnlyItsOwnSubResults) {
    Baseline b;
    // The record's iteration count is the divisor. The figures below are all multiples of 3, so
    // the quotients are exact and can be compared with EXPECT_EQ.
    b.mTestIterations = 3;
    b.mTestResults[CPU_TEST_INTEGER] = 300;
    b.mTestResults[CPU_TEST_SIMD] = 30;
    b.mTestResults[CPU_TEST_ENCRYPTION] = 9;
    for (double& r : b.mCpuSubResultsSIMD) r = 6;
    for (double& r : b.mCpuSubResultsEncryption) r = 12;

    AverageTestScore(CPU_TEST_INTEGER, b);
    EXPECT_EQ(b.mTestResults[CPU_TEST_INTEGER], 100);
    // Sub-results belong to the SIMD and encryption tests, so averaging another test must not
    // divide them as well.
    for (double r : b.mCpuSubResultsSIMD) EXPECT_EQ(r, 6);
    for (double r : b.mCpuSubResultsEncryption) EXPECT_EQ(r, 12);

    AverageTestScore(CPU_TEST_SIMD, b);
    EXPECT_EQ(b.mTestResults[CPU_TEST_SIMD], 10);
    for (double r : b.mCpuSubResultsSIMD) EXPECT_EQ(r, 2);
    for (double r : b.mCpuSubResultsEncryption) EXPECT_EQ(r, 12);

    AverageTestScore(CPU_TEST_ENCRYPTION, b);
    EXPECT_EQ(b.mTestResults[CPU_TEST_ENCRYPTION], 3);
    for (double r : b.mCpuSubResultsEncryption) EXPECT_EQ(r, 4);
}

TEST(TestScore, ResetClearsResultAndOnlyItsOwnExtras) {
    Baseline b;
    for (double& r : b.mTestResults) r = 5;
    for (double& r : b.mCpuSubResultsSIMD) r = 6;
    for (double& r : b.mCpuSubResultsEncryption) r = 7;
    // The values 5, 6, 7 and 8 tell the fields apart, so a wrongly cleared one can be recognised.
    b.mCpuPrimesCrossPlatfrom = 8;

    ResetTestScore(CPU_TEST_SORTING, b);
    EXPECT_EQ(b.mTestResults[CPU_TEST_SORTING], 0);
    EXPECT_EQ(b.mCpuPrimesCrossPlatfrom, 8);
    EXPECT_EQ(b.mTestResults[CPU_TEST_PRIME], 5);

    // The prime test has an extra figure of its own, which the sorting reset above had to leave
    // alone.
    ResetTestScore(CPU_TEST_PRIME, b);
    EXPECT_EQ(b.mTestResults[CPU_TEST_PRIME], 0);
    EXPECT_EQ(b.mCpuPrimesCrossPlatfrom, 0);
    for (double r : b.mCpuSubResultsSIMD) EXPECT_EQ(r, 6);

    ResetTestScore(CPU_TEST_ENCRYPTION, b);
    for (double r : b.mCpuSubResultsEncryption) EXPECT_EQ(r, 0);
    for (double r : b.mCpuSubResultsSIMD) EXPECT_EQ(r, 6);

    ResetTestScore(CPU_TEST_SIMD, b);
    for (double r : b.mCpuSubResultsSIMD) EXPECT_EQ(r, 0);
    EXPECT_EQ(b.mTestResults[MEMORY_TEST_THREADED], 5);
}

// The weights as the doubles the scores use (each the widened float of the
// catalog) and the unit divisors, written out here so that a wrong entry in
// the catalog shows.
struct CompositeRow {
    int test;
    double divisor;
    double weight;
};
// The divisors serve the scores only: compression is divided by 1024 here, while the text test
// shows 3145728 as 3 MB/s.
const CompositeRow COMPOSITE_ROWS[] = {
    {CPU_TEST_INTEGER, 1, 0.14900198578834534},
    {CPU_TEST_FLOAT, 1, 0.27131199836730957},
    {CPU_TEST_PRIME, 1000000.0, 296.1871032714844},
    {CPU_TEST_SORTING, 1000.0, 0.3923107087612152},
    {CPU_TEST_ENCRYPTION, 1048576.0, 0.8766778707504272},
    {CPU_TEST_COMPRESSION, 1024.0, 0.03497033193707466},
    {CPU_TEST_SINGLE_THREAD, 1, 4.908771991729736},
    {CPU_TEST_PHYSICS, 1, 17.81818182},
    {CPU_TEST_SIMD, 1, 0.7584847211837769},
    {MEMORY_TEST_DATABASE, 1, 2.5},
    {MEMORY_TEST_READ_CACHED, 1, 0.07781761884689331},
    {MEMORY_TEST_READ_UNCACHED, 1, 0.171576589345932},
    {MEMORY_TEST_WRITE, 1, 0.2820543646812439},
    {MEMORY_TEST_AVAILABLE_RAM, 1, 0.4432661533355713},
    {MEMORY_TEST_LATENCY, 1, 48454.328125},
    {MEMORY_TEST_THREADED, 1, 0.12614944577217102},
};

TEST(CompositeScore, CatalogCarriesTheWeightsExactly) {
    for (const CompositeRow& row : COMPOSITE_ROWS) {
        EXPECT_EQ(TEST_CATALOG[row.test].compositeWeight, row.weight) << "test " << row.test;
        // Latency enters the score as weight / result, so the divisor in its row plays no part
        // here.
        if (row.test != MEMORY_TEST_LATENCY) {
            EXPECT_EQ(TEST_CATALOG[row.test].compositeDivisor, row.divisor) << "test " << row.test;
        }
    }
}

// Every result chosen so that its weighted value is `level`.
Baseline RecordWithWeightedValues(double level) {
    Baseline b;
    for (const CompositeRow& row : COMPOSITE_ROWS) {
        // Solves the weighting for the result. With level 1000 the prime test gets 1000 / 296.187
        // * 1000000, about 3.376 million, and latency gets 48454.328 / 1000, about 48.45. The
        // level must not be 0.
        b.mTestResults[row.test] =
            row.test == MEMORY_TEST_LATENCY ? row.weight / level : level / row.weight * row.divisor;
    }
    return b;
}

TEST(CompositeScore, EqualWeightedValuesGiveTheLevelTimesTheFactor) {
    Baseline b = RecordWithWeightedValues(1000);
    // Equal values have the same mean whichever kind is used, so this pins down the factors: 1.65
    // for the CPU score and 1 for memory. The tolerance absorbs the rounding of dividing and
    // multiplying back.
    EXPECT_NEAR(CalcCPUTresk(b), 1650, 1e-9);
    EXPECT_NEAR(CalcMemTresk(b), 1000, 1e-9);
    UpdateCPUTresk(b);
    UpdateMemTresk(b);
    EXPECT_NEAR(b.mCpuTresk, 1650, 1e-9);
    EXPECT_NEAR(b.mMemTresk, 1000, 1e-9);
}

TEST(CompositeScore, ScalesWithResultsAndLatencyCountsInverted) {
    Baseline b = RecordWithWeightedValues(1000);
    for (int test = 0; test < NUM_CPU_TESTS; test++) b.mTestResults[test] *= 2;
    EXPECT_NEAR(CalcCPUTresk(b), 3300, 1e-9);
    double before = CalcMemTresk(b);
    // Twice the latency halves its weighted value from 1000 to 500, so the memory score must fall.
    b.mTestResults[MEMORY_TEST_LATENCY] *= 2;
    EXPECT_LT(CalcMemTresk(b), before);
}

TEST(CompositeScore, MissingResultLeavesStoredScoreAndCalcGivesZero) {
    Baseline b = RecordWithWeightedValues(1000);
    b.mCpuTresk = 77;
    b.mMemTresk = 88;
    // One result of 0 is enough to make the whole group count as incomplete. Calc then returns 0,
    // while Update keeps the old score; a sequence that wants no stale score has to clear it
    // itself.
    b.mTestResults[CPU_TEST_PHYSICS] = 0;
    b.mTestResults[MEMORY_TEST_THREADED] = 0;
    EXPECT_EQ(CalcCPUTresk(b), 0);
    EXPECT_EQ(CalcMemTresk(b), 0);
    UpdateCPUTresk(b);
    UpdateMemTresk(b);
    EXPECT_EQ(b.mCpuTresk, 77);
    EXPECT_EQ(b.mMemTresk, 88);

    // A negative result counts as missing, just like 0.
    b.mTestResults[MEMORY_TEST_THREADED] = -5;
    UpdateMemTresk(b);
    EXPECT_EQ(b.mMemTresk, 88);
}

TEST(CompositeScore, NotANumberCountsAsPresentAndSpreads) {
    Baseline b = RecordWithWeightedValues(1000);
    b.mTestResults[CPU_TEST_FLOAT] = std::numeric_limits<double>::quiet_NaN();
    b.mTestResults[MEMORY_TEST_WRITE] = std::numeric_limits<double>::quiet_NaN();
    UpdateCPUTresk(b);
    UpdateMemTresk(b);
    // A NaN is not equal even to itself, so isnan is needed where the other tests use EXPECT_EQ.
    EXPECT_TRUE(std::isnan(b.mCpuTresk));
    EXPECT_TRUE(std::isnan(b.mMemTresk));
}

TEST(CompositeScore, EmptyRecordScoresZero) {
    Baseline b;
    EXPECT_EQ(CalcCPUTresk(b), 0);
    EXPECT_EQ(CalcMemTresk(b), 0);
}

}  // namespace
