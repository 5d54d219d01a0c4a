// 32-bit ARM: the kernel's hardware capability bits. NEON does not imply
// fused multiply-add here (Cortex-A9 has NEON without VFPv4).

#include "support/ProcessorCapabilities.h"

#include <asm/hwcap.h>
#include <sys/auxv.h>

bool ProcessorCanRun(CPU_SUBTEST_SIMD slot) {
    unsigned long hwcap = getauxval(AT_HWCAP);
    bool neon = (hwcap & HWCAP_NEON) != 0;
    if (slot == CPU_SIMD_SSE) return neon;
    if (slot == CPU_SIMD_FMA) return neon && (hwcap & HWCAP_VFPv4) != 0;
    return slot == CPU_SIMD_BASIC;
}
