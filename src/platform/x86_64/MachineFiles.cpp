#include "sysinfo/MachineFiles.h"

// PCs and x86 servers carry no device tree; the firmware's DMI tables name
// the product.
std::vector<std::string> ModelFileCandidates() { return {"/sys/class/dmi/id/product_name"}; }
