#pragma once
// The vector transform kernels of one processor family. Each platform folder
// (src/platform/<arch>/) provides the table for its architecture; the
// extended-instructions test runs the rows in order and files each score in
// its slot of the worker's sub-result row.
//
// Kept free of inline code: the kernel sources that include it are compiled
// for wider instruction sets than the rest of the program.

#include <string>

#include "common/Common.h"

class Matrix4f;
class Vector4f;

// A batch-transform kernel: transforms len vectors from vin through the
// matrix into vout.
typedef void (&vFunctionCall)(Matrix4f& m, Vector4f* vin, Vector4f* vout, int len);

struct VectorKernel {
    const char* name;
    CPU_SUBTEST_SIMD slot;
    vFunctionCall batchTransform;
    // The test's score is the mean of the kernels that count.
    bool countsInScore;
    const char* beginMessage;
    const char* scoreMessage;
    // Whether the feature list at this path says the kernel may run.
    bool (*reportedBy)(const std::string& cpuinfoPath);
};

struct VectorKernelSet {
    // Without this feature only the scalar kernel runs.
    CPU_FLAG vectorFlag;
    const VectorKernel* kernels;
    int count;
};

const VectorKernelSet& PlatformVectorKernels();
