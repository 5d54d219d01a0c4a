#include "results/Scores.h"

#include <cmath>
#include <cstdio>

#include "results/TestCatalog.h"

namespace {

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

// Sum of 1 / (value x weight) over the group's tests; a zero result makes it
// infinite, which the caller's reciprocal turns into a score of 0.
double SumOfWeightedReciprocals(const Baseline& results, const TestGroupDescriptor& group) {
    double sum = 0.0;
    for (int test = group.firstTest; test <= group.lastTest; test++) {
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
bool AllPresent(const Baseline& results, const TestGroupDescriptor& group) {
    for (int test = group.firstTest; test <= group.lastTest; test++) {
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

void AverageTestScore(int testName, Baseline& results) { AverageTestScore(testName, results, results.mTestIterations); }

void AverageTestScore(int testName, Baseline& results, int runs) {
    if (!IsTestNumber(testName) || runs < 1) return;
    double divisor = static_cast<double>(runs);
    results.mTestResults[testName] /= divisor;
    DivideSubResults(testName, results, divisor);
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

double CalcGroupScore(const TestGroupDescriptor& group, const Baseline& results) {
    double sum = SumOfWeightedReciprocals(results, group);
    return HarmonicMean(sum, group.TestCount()) * group.scoreFactor;
}

void UpdateGroupScore(const TestGroupDescriptor& group, Baseline& results) {
    if (AllPresent(results, group)) results.*group.score = CalcGroupScore(group, results);
}

std::optional<double> GroupScoreReachPercent(const TestGroupDescriptor& group, const Baseline& results,
                                             const std::optional<double> (&testReachPercent)[NUM_TESTS]) {
    if (!AllPresent(results, group)) return std::nullopt;
    double sum = SumOfWeightedReciprocals(results, group);
    double squares = 0;
    for (int test = group.firstTest; test <= group.lastTest; test++) {
        if (!testReachPercent[test]) return std::nullopt;
        double share = 1.0 / (CompositeValue(test, results.mTestResults[test]) * TEST_CATALOG[test].compositeWeight) / sum;
        squares += (share * *testReachPercent[test]) * (share * *testReachPercent[test]);
    }
    return std::sqrt(squares);
}

double CalcCPUTresk(Baseline& results) { return CalcGroupScore(TEST_GROUPS[CPU_TEST_GROUP], results); }
void UpdateCPUTresk(Baseline& results) { UpdateGroupScore(TEST_GROUPS[CPU_TEST_GROUP], results); }
double CalcMemTresk(Baseline& results) { return CalcGroupScore(TEST_GROUPS[MEMORY_TEST_GROUP], results); }
void UpdateMemTresk(Baseline& results) { UpdateGroupScore(TEST_GROUPS[MEMORY_TEST_GROUP], results); }
