// 64-bit ARM: Advanced SIMD with fused multiply-add is part of the base
// instruction set; the capability bit says whether it is usable.

#include "support/ProcessorCapabilities.h"

#include <asm/hwcap.h>
#include <sys/auxv.h>

bool ProcessorCanRun(CPU_SUBTEST_SIMD slot) {
    bool asimd = (getauxval(AT_HWCAP) & HWCAP_ASIMD) != 0;
    if (slot == CPU_SIMD_SSE || slot == CPU_SIMD_FMA) return asimd;
    return slot == CPU_SIMD_BASIC;
}
