#pragma once
// Whether this process can execute the vector kernel filed in `slot`, asked
// of the processor itself rather than of /proc/cpuinfo, which an emulator
// does not fake. Kernel tests skip what the processor lacks. Each platform
// folder under tests/support/platform/ answers for its architecture.

#include "common/Common.h"

bool ProcessorCanRun(CPU_SUBTEST_SIMD slot);
