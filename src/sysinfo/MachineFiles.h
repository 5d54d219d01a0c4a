#pragma once
// Which files name the machine differs by platform: boards carry a device
// tree, PCs and ACPI servers describe themselves through DMI. Each platform
// folder supplies its own list; the probes only walk it.

#include <string>
#include <vector>

// Files that may hold the machine's model name, in the order they are tried.
std::vector<std::string> ModelFileCandidates();
