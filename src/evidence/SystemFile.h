#pragma once
// The text of a small kernel file (/proc, /sys); empty when the machine does
// not have it, which the evidence treats as an absent probe.

#include <string>

#include "sysinfo/KernelText.h"

inline std::string ReadSystemFile(const std::string& path) { return ReadKernelText(path).value_or(""); }
