#include "sysinfo/MachineFiles.h"

// Boards name themselves in the device tree; ACPI servers have none and
// name the product in their DMI tables instead.
std::vector<std::string> ModelFileCandidates() {
    return {"/proc/device-tree/model", "/sys/class/dmi/id/product_name"};
}
