// Placeholder until the memory tests land.
#include "memory/TestMem.h"

void RunMemTest(int, Baseline&) {}
