// x86-64: SSE2 is part of the architecture; the wider sets are asked of the
// processor.

#include "support/ProcessorCapabilities.h"

bool ProcessorCanRun(CPU_SUBTEST_SIMD slot) {
    switch (slot) {
    case CPU_SIMD_BASIC:
    case CPU_SIMD_SSE:
        return true;
    case CPU_SIMD_FMA:
        return __builtin_cpu_supports("fma");
    case CPU_SIMD_AVX:
        return __builtin_cpu_supports("avx");
    case CPU_SIMD_AVX512:
        return __builtin_cpu_supports("avx512f");
    }
    return false;
}
