#pragma once
// Probes that describe the machine. None fails: a missing source gives the
// probe's default. A source that is there but could not be read (no
// descriptor left, no permission, no process for lscpu) is noted, for the
// program to say.

#include <cstdint>
#include <string>
#include <vector>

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

// What the probes could not read since the last call ("/etc/os-release: Too
// many open files"), each once; the list is emptied.
std::vector<std::string> TakeMachineProbeFailures();
