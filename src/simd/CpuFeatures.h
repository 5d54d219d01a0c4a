#pragma once
// What the processor reports in its feature list. Every check takes the
// path of the text to read, so that tests can point it at a saved copy; the
// program reads CPUINFO_PATH.

#include <string>

#include "common/Common.h"

extern const char* const CPUINFO_PATH;

// Any line contains one of the flag's words as a plain substring, so a
// longer feature name that contains the word also matches. A file that
// cannot be read reports nothing.
bool CheckCpuFlag(CPU_FLAG flag, const std::string& cpuinfoPath);
// The same, read from CPUINFO_PATH.
bool CheckCpuFlag(CPU_FLAG flag);

// Any line lists the feature as a whole, space-separated word ("fma" does
// not match "fma4"). For gating kernels whose instructions must exist.
bool CpuInfoListsFeature(const std::string& cpuinfoPath, const std::string& feature);
