// 32-bit ARM: the kernel's hardware capability bits.

#include <asm/hwcap.h>
#include <sys/auxv.h>

#include "platform/arm/VectorKernels.h"

bool ProcessorHasNeon() { return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0; }

bool ProcessorHasNeonFma() { return ProcessorHasNeon() && (getauxval(AT_HWCAP) & HWCAP_VFPv4) != 0; }
