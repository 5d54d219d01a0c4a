// Placeholder until the probes land.
#include "sysinfo/SystemInfo.h"

std::string GetModelName() { return ""; }
std::string GetCpuName() { return ""; }
std::string GetManufacturer() { return ""; }
std::string GetArchitecture() { return ""; }
long GetMemoryTotal() { return 0; }
int GetCpuFrequency() { return 0; }
int GetNumCores() { return 1; }
int GetNumSockets() { return 1; }
std::string GetOS() { return ""; }
std::string GetKernel() { return ""; }
uint64_t GetTimeStamp() { return 0; }
