#pragma once
// Extended-instructions test: 4x4 transforms of 4-float vectors with scalar
// and vector kernels.

#include "record/Common.h"

bool CheckCpuFlag(CPU_FLAG flag);
double ExtendedInstructionsTest(double dTestDuration, int process_index);
