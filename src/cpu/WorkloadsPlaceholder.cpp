// Placeholder until the workloads land; delete when they do.
#include "cpu/Workloads.h"

double NEWIntegerMathTest(int) { return 0; }
double FloatingPointMathTest(int) { return 0; }
double SieveOfAtkin(int) { return 0; }
double SortStrings(int) { return 0; }
double NEWEncryptData(int, int) { return 0; }
double NEWCompressData(int) { return 0; }
double SingleThread(int) { return 0; }
