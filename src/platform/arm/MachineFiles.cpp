#include "sysinfo/MachineFiles.h"

// Boards name themselves in the device tree. A 32-bit system may also run on
// an ACPI arm64 server, which has none and names the product through DMI.
std::vector<std::string> ModelFileCandidates() { return {"/proc/device-tree/model", "/sys/class/dmi/id/product_name"}; }
