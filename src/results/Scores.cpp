#include "results/Scores.h"

#include <cstdio>

#include "results/TestCatalog.h"

namespace {

const double CPU_TRESK_FACTOR = 1.65;
// Below this stored value a result text carries one decimal.
const double ONE_DECIMAL_LIMIT = 100.0;

bool IsTestNumber(int testNumber) { return testNumber >= 0 && testNumber < NUM_TESTS; }

void ClearSubResults(int testNumber, Baseline& results) {
    const TestDescriptor& test = TEST_CATALOG[testNumber];
    double* values = SubResultsOf(results, testNumber);
    for (int k = 0; k < test.subResultCount; k++) values[test.subResults[k].slot] = 0;
}

// Each entry of the sub-result array, in index order.
void DivideSubResults(int testNumber, Baseline& results, double divisor) {
    double* values = SubResultsOf(results, testNumber);
    for (int slot = 0; slot < TEST_CATALOG[testNumber].subResultCount; slot++) values[slot] /= divisor;
}

// The value that is weighted: the stored result in the composite's unit.
// Where a smaller figure is better (latency), its reciprocal stands in.
double CompositeValue(int testNumber, double stored) {
    if (LowerIsBetter(testNumber)) return 1 / stored;
    return stored / TEST_CATALOG[testNumber].compositeDivisor;
}

// Sum of 1 / (value x weight) over [first, last]; a zero result makes it
// infinite, which the caller's reciprocal turns into a score of 0.
double SumOfWeightedReciprocals(const Baseline& results, int first, int last) {
    double sum = 0.0;
    for (int test = first; test <= last; test++) {
        double value = CompositeValue(test, results.mTestResults[test]);
        sum += 1.0 / (value * TEST_CATALOG[test].compositeWeight);
    }
    return sum;
}

double HarmonicMean(double sumOfReciprocals, double count) {
    if (sumOfReciprocals == 0) return 0;
    double mean = sumOfReciprocals / count;
    return 1.0 / mean;
}

// A result of 0 or less means the test has not produced one; NaN is not
// treated as missing, so the score comes out as NaN.
bool AllPresent(const Baseline& results, int first, int last) {
    for (int test = first; test <= last; test++) {
        if (results.mTestResults[test] <= 0) return false;
    }
    return true;
}

}  // namespace

void ResetTestScore(int testName, Baseline& results) {
    if (!IsTestNumber(testName)) return;
    results.mTestResults[testName] = 0;
    if (testName == CPU_TEST_PRIME) results.mCpuPrimesCrossPlatfrom = 0;
    ClearSubResults(testName, results);
}

void AverageTestScore(int testName, Baseline& results) {
    if (!IsTestNumber(testName)) return;
    double iterations = static_cast<double>(results.mTestIterations);
    results.mTestResults[testName] /= iterations;
    DivideSubResults(testName, results, iterations);
}

std::string GetFormattedResult(int test_name, Baseline& results) {
    if (!IsTestNumber(test_name)) return std::string();
    const TestDescriptor& test = TEST_CATALOG[test_name];
    double stored = results.mTestResults[test_name];
    // The choice of decimals looks at the stored value, before scaling.
    bool wholeNumber = test.alwaysWholeNumber || !(stored < ONE_DECIMAL_LIMIT);
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, wholeNumber ? "%0.lf" : "%.1lf", stored / test.displayDivisor);
    return std::string(buffer) + " " + test.unitText;
}

double CalcCPUTresk(Baseline& results) {
    double sum = SumOfWeightedReciprocals(results, CPU_TEST_INTEGER, CPU_TEST_SIMD);
    return HarmonicMean(sum, NUM_CPU_TESTS) * CPU_TRESK_FACTOR;
}

void UpdateCPUTresk(Baseline& results) {
    if (AllPresent(results, CPU_TEST_INTEGER, CPU_TEST_SIMD)) results.mCpuTresk = CalcCPUTresk(results);
}

double CalcMemTresk(Baseline& results) {
    double sum = SumOfWeightedReciprocals(results, MEMORY_TEST_DATABASE, MEMORY_TEST_THREADED);
    return HarmonicMean(sum, NUM_TESTS - NUM_CPU_TESTS);
}

void UpdateMemTresk(Baseline& results) {
    if (AllPresent(results, MEMORY_TEST_DATABASE, MEMORY_TEST_THREADED)) results.mMemTresk = CalcMemTresk(results);
}
