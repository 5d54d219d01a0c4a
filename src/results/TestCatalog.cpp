/*
 * Looks up a test by exact catalog short name first, then as a decimal number within the catalog.
 */
#include "results/TestCatalog.h"

#include <cstdlib>

int FindTestByName(const std::string& name) {
    for (const TestDescriptor& test : TEST_CATALOG) {
        if (name == test.shortName) return test.number;
    }
    char* end = nullptr;
    long number = std::strtol(name.c_str(), &end, 10);
    // Without this, "3x" would pass as 3 and an empty name as 0.
    bool wholeWord = !name.empty() && end != nullptr && *end == '\0';
    if (wholeWord && number >= 0 && number < NUM_TESTS) return static_cast<int>(number);
    return -1;
}
