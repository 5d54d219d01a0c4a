// 64-bit ARM: Advanced SIMD with fused multiply-add is part of the base
// instruction set; the capability bit says whether it is usable.

#include <asm/hwcap.h>
#include <sys/auxv.h>

#include "platform/arm/VectorKernels.h"

bool ProcessorHasNeon() { return (getauxval(AT_HWCAP) & HWCAP_ASIMD) != 0; }

bool ProcessorHasNeonFma() { return ProcessorHasNeon(); }
