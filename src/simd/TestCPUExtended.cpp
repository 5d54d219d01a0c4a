// Placeholder until the kernels land.
#include "simd/TestCPUExtended.h"

bool CheckCpuFlag(CPU_FLAG) { return false; }
double ExtendedInstructionsTest(double, int) { return 0; }
