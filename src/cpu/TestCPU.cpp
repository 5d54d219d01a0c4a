// Placeholder until the runner lands.
#include "cpu/TestCPU.h"

void RunCpuTest(int, Baseline&) {}
double CPUMultiProcCaller(int, Baseline&, int) { return 0; }
double CpuTestThread(int, int, int) { return 0; }
