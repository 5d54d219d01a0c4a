#pragma once
// The names of ARM processor cores, from the implementer and part numbers
// each processor's block of /proc/cpuinfo gives: one table, read by one
// function. A pair the table does not know is shown by its numbers.

#include <string>

// "Cortex-A76" for 0x41, 0xd0b; "0x41:0xd99" for a part not in the table.
std::string CoreName(unsigned implementer, unsigned part);
