#pragma once
// The floating-point math workload, split so one iteration can be checked
// without the clock.

#include "common/Common.h"

// One iteration: reads the pair at ind and ind + 1 of both arrays, runs the
// chain of 21 operations in each precision and adds val1 / val2 to j_f and
// j_d. Advances ind by 2.
void FloatMathIteration(const float* testdata, const double* pdtestdata, int& ind, float& j_f, double& j_d);

// Millions of operations per second.
double FloatMathRate(INT64 num_operations, double LoopDuration);
