#pragma once
// Turning the texts of system files and of lscpu into values, apart from
// reading them, so that recorded texts of other machines can be parsed too.

#include <cstdio>
#include <istream>
#include <string>

// lscpu output, read line by line as from its pipe.
std::string ParseLscpuCpuName(FILE* lscpuOutput);
std::string ParseLscpuManufacturer(FILE* lscpuOutput);
std::string ParseLscpuArchitecture(FILE* lscpuOutput);
int ParseLscpuSockets(FILE* lscpuOutput);
// Physical cores: logical processors divided by threads per core.
int ParseLscpuCores(FILE* lscpuOutput);
// The current clock if lscpu shows one, else its maximum clock; 0 if neither.
int ParseLscpuFrequencyMHz(FILE* lscpuOutput);

// The first line of a model file (device tree or DMI).
std::string ParseModelName(std::istream& modelFile);
// PRETTY_NAME of /etc/os-release.
std::string ParseOsPrettyName(std::istream& osRelease);
// The release word of /proc/version.
std::string ParseKernelRelease(std::istream& procVersion);
// cpuinfo_max_freq holds kHz; 0 when it holds no number.
int ParseMaxFrequencyMHz(std::istream& maxFrequencyFile);
// The first "cpu MHz" line of /proc/cpuinfo; 0 when there is none.
int ParseCpuinfoMHz(std::istream& cpuinfo);
