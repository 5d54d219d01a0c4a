// ARM (32- and 64-bit): the NEON kernel and the NEON fused multiply-add
// kernel, averaged into the score.

#include "platform/arm/VectorKernels.h"
#include "simd/CpuFeatures.h"
#include "simd/VectorKernels.h"

namespace {

bool ReportsNeon(const std::string& path) { return CheckCpuFlag(FLAG_NEON, path); }

// NEON does not imply VFPv4 on 32-bit cores (Cortex-A9 has NEON without
// fused multiply-add). A 64-bit processor always has it and lists "asimd",
// also when it runs 32-bit programs.
bool ReportsNeonFma(const std::string& path) {
    return CpuInfoListsFeature(path, "vfpv4") || CpuInfoListsFeature(path, "asimd");
}

const VectorKernel NEON_KERNELS[] = {
    {"NEON", CPU_SIMD_SSE, BatchTransformNEON, true, "Begin NEON/SSE Test", "NEON test score = ", ReportsNeon},
    {"NEON FMA", CPU_SIMD_FMA, BatchTransformFMA, true, "Begin FMA Test", "NEON FMA test score = ", ReportsNeonFma},
};

const VectorKernelSet NEON_KERNEL_SET = {FLAG_NEON, NEON_KERNELS, sizeof(NEON_KERNELS) / sizeof(NEON_KERNELS[0])};

}  // namespace

const VectorKernelSet& PlatformVectorKernels() { return NEON_KERNEL_SET; }
