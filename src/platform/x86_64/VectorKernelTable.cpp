// x86-64: SSE and FMA3 take the places of NEON and NEON FMA in the score;
// AVX and AVX-512 are filed for information only.

#include "platform/x86_64/VectorKernels.h"
#include "simd/CpuFeatures.h"
#include "simd/VectorKernels.h"

namespace {

bool ReportsSse(const std::string& path) { return CheckCpuFlag(FLAG_SSE, path); }

// Whole words: "fma4" (an older AMD extension) is not FMA3.
bool ReportsFma(const std::string& path) { return CpuInfoListsFeature(path, "fma"); }
bool ReportsAvx(const std::string& path) { return CpuInfoListsFeature(path, "avx"); }
bool ReportsAvx512(const std::string& path) { return CpuInfoListsFeature(path, "avx512f"); }

const VectorKernel X86_KERNELS[] = {
    {"SSE", CPU_SIMD_SSE, BatchTransformSSE, true, "Begin NEON/SSE Test", "NEON test score = ", ReportsSse},
    {"FMA", CPU_SIMD_FMA, BatchTransformFMA, true, "Begin FMA Test", "NEON FMA test score = ", ReportsFma},
    {"AVX", CPU_SIMD_AVX, BatchTransformAVX, false, "Begin AVX Test", "AVX test score = ", ReportsAvx},
    {"AVX-512", CPU_SIMD_AVX512, BatchTransformAVX512, false, "Begin AVX-512 Test",
     "AVX-512 test score = ", ReportsAvx512},
};

const VectorKernelSet X86_KERNEL_SET = {FLAG_SSE, X86_KERNELS, sizeof(X86_KERNELS) / sizeof(X86_KERNELS[0])};

}  // namespace

const VectorKernelSet& PlatformVectorKernels() { return X86_KERNEL_SET; }
