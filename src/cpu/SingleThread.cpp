/*
 * Runs three workloads one after another and folds their rates into a single score. Each rate is
 * scaled to its own unit and weighted, then the sum is divided by a common divisor. The weighted
 * parts are also logged, so a changed score can be followed back to its part.
 */
#include "cpu/SingleThread.h"

#include <sstream>

#include "cpu/Workloads.h"
#include "timing/PerformanceTimer.h"

namespace {

const double FLOAT_WEIGHT = 0.56;
const double SORT_WEIGHT = 0.34;
const double COMPRESSION_WEIGHT = 0.19;
const double SORT_UNIT = 1000;         // thousands of strings
const double COMPRESSION_UNIT = 1024;  // KiB
const double SCORE_DIVISOR = 3.212;

}  // namespace

// For example, 2,000,000 strings per second become 2000 thousands and, times 0.34, a part of 680.
SingleThreadParts WeighSingleThreadParts(double floatMOps, double stringsPerSecond, double bytesPerSecond) {
    SingleThreadParts parts;
    parts.dResF = floatMOps * FLOAT_WEIGHT;
    parts.dResS = stringsPerSecond / SORT_UNIT * SORT_WEIGHT;
    parts.dResC = bytesPerSecond / COMPRESSION_UNIT * COMPRESSION_WEIGHT;
    return parts;
}

// A part that is 0 still leaves the other two in the sum.
double SingleThreadScore(const SingleThreadParts& parts) {
    return (parts.dResC + parts.dResF + parts.dResS) / SCORE_DIVISOR;
}

double SingleThread(int iTestDuration) {
    // Each part gets a third of the duration in whole seconds, in this order.
    int iPartDuration = iTestDuration / 3;
    double floatMOps = FloatingPointMathTest(iPartDuration);
    double stringsPerSecond = SortStrings(iPartDuration);
    double bytesPerSecond = NEWCompressData(iPartDuration);
    SingleThreadParts parts = WeighSingleThreadParts(floatMOps, stringsPerSecond, bytesPerSecond);
    double dRes = SingleThreadScore(parts);
    std::ostringstream message;
    message << "Single Thread: ResF = " << parts.dResF << ", ResS = " << parts.dResS << ", ResC = " << parts.dResC;
    Logger(message.str());
    return dRes;
}
