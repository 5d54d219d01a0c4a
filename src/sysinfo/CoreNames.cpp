/*
 * Turns an implementer and part number into a core's name by a linear search of a constant table,
 * falling back to the two numbers in hexadecimal, so the caller gets a printable text for every
 * pair.
 */
#include "sysinfo/CoreNames.h"

#include <cstdio>

namespace {

struct CoreNameRow {
    unsigned implementer;
    unsigned part;
    const char* name;
};

const unsigned ARM_LTD = 0x41;

// clang-format off
const CoreNameRow CORE_NAMES[] = {
    {ARM_LTD, 0xc05, "Cortex-A5"},
    {ARM_LTD, 0xc07, "Cortex-A7"},
    {ARM_LTD, 0xc08, "Cortex-A8"},
    {ARM_LTD, 0xc09, "Cortex-A9"},
    {ARM_LTD, 0xc0d, "Cortex-A12"},
    {ARM_LTD, 0xc0e, "Cortex-A17"},
    {ARM_LTD, 0xc0f, "Cortex-A15"},
    {ARM_LTD, 0xd01, "Cortex-A32"},
    {ARM_LTD, 0xd02, "Cortex-A34"},
    {ARM_LTD, 0xd03, "Cortex-A53"},
    {ARM_LTD, 0xd04, "Cortex-A35"},
    {ARM_LTD, 0xd05, "Cortex-A55"},
    {ARM_LTD, 0xd06, "Cortex-A65"},
    {ARM_LTD, 0xd07, "Cortex-A57"},
    {ARM_LTD, 0xd08, "Cortex-A72"},
    {ARM_LTD, 0xd09, "Cortex-A73"},
    {ARM_LTD, 0xd0a, "Cortex-A75"},
    {ARM_LTD, 0xd0b, "Cortex-A76"},
    {ARM_LTD, 0xd0c, "Neoverse N1"},
    {ARM_LTD, 0xd0d, "Cortex-A77"},
    {ARM_LTD, 0xd0e, "Cortex-A76AE"},
    {ARM_LTD, 0xd40, "Neoverse V1"},
    {ARM_LTD, 0xd41, "Cortex-A78"},
    {ARM_LTD, 0xd42, "Cortex-A78AE"},
    {ARM_LTD, 0xd44, "Cortex-X1"},
    {ARM_LTD, 0xd46, "Cortex-A510"},
    {ARM_LTD, 0xd47, "Cortex-A710"},
    {ARM_LTD, 0xd48, "Cortex-X2"},
    {ARM_LTD, 0xd49, "Neoverse N2"},
    {ARM_LTD, 0xd4a, "Neoverse E1"},
    {ARM_LTD, 0xd4b, "Cortex-A78C"},
    {ARM_LTD, 0xd4d, "Cortex-A715"},
    {ARM_LTD, 0xd4e, "Cortex-X3"},
    {ARM_LTD, 0xd4f, "Neoverse V2"},
    {ARM_LTD, 0xd80, "Cortex-A520"},
    {ARM_LTD, 0xd81, "Cortex-A720"},
    {ARM_LTD, 0xd82, "Cortex-X4"},
};
// clang-format on

}  // namespace

std::string CoreName(unsigned implementer, unsigned part) {
    for (const CoreNameRow& row : CORE_NAMES) {
        // Both numbers must match, since a part number has meaning only within its implementer's
        // own numbering.
        if (row.implementer == implementer && row.part == part) return row.name;
    }
    // The widths are minimums that pad with zeros: 0x41 and 0x7 give "0x41:0x007". Larger values
    // print in full, and even two 32-bit numbers of eight digits each need only 22 bytes with the
    // final NUL.
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, "0x%02x:0x%03x", implementer, part);
    return numbers;
}
