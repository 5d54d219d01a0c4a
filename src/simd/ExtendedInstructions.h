#pragma once
// Extended-instructions test: 4x4 transforms of 4-float vectors with scalar
// and vector kernels.

#include <string>

#include "common/Common.h"
#include "simd/Matrix4f.h"
#include "simd/Vector4f.h"
#include "simd/VectorKernels.h"

Vector4f MatrixMultiplyBasic(Matrix4f& m, Vector4f& vin);
void BatchTransformBasic(Matrix4f& m, Vector4f* vin, Vector4f* vout, int len);

// Runs the kernel over a seeded matrix and 100 vectors for about
// dTestDuration seconds; millions of vectors per second, or 0 without memory.
double MatrixMultiply(double dTestDuration, vFunctionCall BatchTransform);

// Files each kernel's score in mTable->dSubResultsSIMD[process_index] and
// returns the test's score; the features come from /proc/cpuinfo, or from
// cpuinfoPath in the second form.
double ExtendedInstructionsTest(double dTestDuration, int process_index);
double ExtendedInstructionsTest(double dTestDuration, int process_index, const std::string& cpuinfoPath);
