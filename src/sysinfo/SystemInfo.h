#pragma once
// Probes that describe the machine. None fails: a missing source gives the
// probe's default.

#include <cstdint>
#include <string>

std::string GetModelName();
std::string GetCpuName();
std::string GetManufacturer();
std::string GetArchitecture();
long GetMemoryTotal();
int GetCpuFrequency();
int GetNumCores();
int GetNumSockets();
std::string GetOS();
std::string GetKernel();
uint64_t GetTimeStamp();
