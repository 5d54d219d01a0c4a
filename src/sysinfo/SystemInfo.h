#pragma once
// Probes that describe the machine. None fails: a missing source gives the
// probe's default. A source that is there but could not be read (no
// descriptor left, no permission, no process for lscpu) is noted in the
// caller's list, when it gives one, for the program to say.

#include <cstdint>
#include <string>
#include <vector>

// What the probes could not read ("/etc/os-release: Too many open files"),
// each once.
class ProbeFailureList {
public:
    void Note(const std::string& failure);
    const std::vector<std::string>& Lines() const { return mLines; }

private:
    std::vector<std::string> mLines;
};

std::string GetModelName(ProbeFailureList* failures = nullptr);
std::string GetCpuName(ProbeFailureList* failures = nullptr);
std::string GetManufacturer(ProbeFailureList* failures = nullptr);
std::string GetArchitecture(ProbeFailureList* failures = nullptr);
long GetMemoryTotal();
int GetCpuFrequency(ProbeFailureList* failures = nullptr);
int GetNumCores(ProbeFailureList* failures = nullptr);
int GetNumSockets(ProbeFailureList* failures = nullptr);
std::string GetOS(ProbeFailureList* failures = nullptr);
std::string GetKernel(ProbeFailureList* failures = nullptr);
uint64_t GetTimeStamp();
