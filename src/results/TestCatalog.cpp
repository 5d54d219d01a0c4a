#include "results/TestCatalog.h"

#include <cstdlib>

// Weights are the single-precision numbers nearest to the published decimals
// (written as float literals so they widen exactly); physics and database
// weights are double constants.
const TestDescriptor TEST_CATALOG[NUM_TESTS] = {
    {CPU_TEST_INTEGER, "  Integer Math", "integer", 1.0, "Million Operations/s", false, 1.0, 0.14900199f, "CPU_INTEGER_MATH"},
    {CPU_TEST_FLOAT, "  Floating Point Math", "float", 1.0, "Million Operations/s", false, 1.0, 0.271312f, "CPU_FLOATINGPOINT_MATH"},
    {CPU_TEST_PRIME, "  Prime Numbers", "prime", 1000000.0, "Million Primes/s", false, 1000000.0, 296.1871f, "CPU_PRIME"},
    {CPU_TEST_SORTING, "  Sorting", "sort", 1000.0, "Thousand Strings/s", false, 1000.0, 0.3923107f, "CPU_SORTING"},
    {CPU_TEST_ENCRYPTION, "  Encryption", "encryption", 1048576.0, "MB/s", false, 1048576.0, 0.8766779f, "CPU_ENCRYPTION"},
    {CPU_TEST_COMPRESSION, "  Compression", "compression", 1048576.0, "MB/s", false, 1024.0, 0.034970332f, "CPU_COMPRESSION"},
    {CPU_TEST_SINGLE_THREAD, "  CPU Single Threaded", "single-thread", 1.0, "Million Operations/s", false, 1.0, 4.908772f, "CPU_SINGLETHREAD"},
    {CPU_TEST_PHYSICS, "  Physics", "physics", 1.0, "Frames/s", false, 1.0, 17.81818182, "CPU_PHYSICS"},
    {CPU_TEST_SIMD, "  Extended Instructions (NEON)", "simd", 1.0, "Million Matrices/s", false, 1.0, 0.7584847f, "CPU_MATRIX_MULT_SSE"},
    {MEMORY_TEST_DATABASE, "  Database Operations", "database", 1.0, "Thousand Operations/s", false, 1.0, 2.5, "ME_ALLOC_S"},
    {MEMORY_TEST_READ_CACHED, "  Memory Read Cached", "read-cached", 1.0, "MB/s", false, 1.0, 0.07781762f, "ME_READ_S"},
    {MEMORY_TEST_READ_UNCACHED, "  Memory Read Uncached", "read-uncached", 1.0, "MB/s", false, 1.0, 0.17157659f, "ME_READ_L"},
    {MEMORY_TEST_WRITE, "  Memory Write", "write", 1.0, "MB/s", false, 1.0, 0.28205436f, "ME_WRITE"},
    {MEMORY_TEST_AVAILABLE_RAM, "  Available RAM", "ram", 1.0, "Megabytes", true, 1.0, 0.44326615f, "ME_LARGE"},
    {MEMORY_TEST_LATENCY, "  Memory Latency", "latency", 1.0, "Nanoseconds", true, 1.0, 48454.33f, "ME_LATENCY"},
    {MEMORY_TEST_THREADED, "  Memory Threaded", "threaded", 1.0, "MB/s", false, 1.0, 0.12614945f, "ME_THREADED"},
};

int FindTestByName(const std::string& name) {
    for (const TestDescriptor& test : TEST_CATALOG) {
        if (name == test.shortName) return test.number;
    }
    char* end = nullptr;
    long number = std::strtol(name.c_str(), &end, 10);
    bool wholeWord = !name.empty() && end != nullptr && *end == '\0';
    if (wholeWord && number >= 0 && number < NUM_TESTS) return static_cast<int>(number);
    return -1;
}
