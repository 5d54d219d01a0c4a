#pragma once
// Constants, enumerations and fixed-width type names shared by every subsystem.

#include <cstdint>

typedef int32_t INT32;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef uint8_t UCHAR;
typedef unsigned int UINT;
typedef int BOOL;

const int TEST_DURATION_SHORT = 3;
const int TEST_DURATION_MEDIUM = 6;
const int TEST_DURATION_LONG = 10;
const int TEST_DURATION_VERY_LONG = 20;
const int TEST_NUM_LOOPS = 1;
// The most runs of one test a run may ask for (-i), an evidence file may
// hold and the statistics compare.
const int MAX_TEST_ITERATIONS = 100;
const int TESTDATA_SIZE = 20000;
const int GIGABYTE = 1073741824;
const int MEGABYTE = 1048576;
const int KILOBYTE = 1024;
const long MILLION = 1000000;
const long BILLION = 1000000000;
// Durations times BILLION must be formed in 64 bits: a 32-bit long overflows.
const INT64 NSEC_PER_SEC = 1000000000LL;

const int NUM_TESTS = 16;
const int NUM_CPU_TESTS = 9;
// Rows of the shared test table, and so the most workers a run can have.
const int MAX_TEST_WORKERS = 256;

enum TEST_NUMBERS {
    CPU_TEST_INTEGER = 0,
    CPU_TEST_FLOAT = 1,
    CPU_TEST_PRIME = 2,
    CPU_TEST_SORTING = 3,
    CPU_TEST_ENCRYPTION = 4,
    CPU_TEST_COMPRESSION = 5,
    CPU_TEST_SINGLE_THREAD = 6,
    CPU_TEST_PHYSICS = 7,
    CPU_TEST_SIMD = 8,
    MEMORY_TEST_DATABASE = 9,
    MEMORY_TEST_READ_CACHED = 10,
    MEMORY_TEST_READ_UNCACHED = 11,
    MEMORY_TEST_WRITE = 12,
    MEMORY_TEST_AVAILABLE_RAM = 13,
    MEMORY_TEST_LATENCY = 14,
    MEMORY_TEST_THREADED = 15
};

enum TEST_STATUS { TEST_NOT_RUN = 0, TEST_QUEUED = 1, TEST_RUNNING = 2, TEST_COMPLETE = 3 };

enum TEST_AUTORUN { NO_AUTO_RUN = 0, AUTO_RUN_CPU = 1, AUTO_RUN_MEMORY = 2, AUTO_RUN_ALL = 3 };

enum CPU_FLAG { FLAG_NEON = 0, FLAG_SSE = 1, FLAG_AVX = 2, FLAG_FMA = 3, FLAG_AVX512 = 4 };

enum CPU_SUBTEST_SIMD { CPU_SIMD_BASIC = 0, CPU_SIMD_SSE = 1, CPU_SIMD_FMA = 2, CPU_SIMD_AVX = 3, CPU_SIMD_AVX512 = 4 };
const int NUM_SIMD_SUBTESTS = 5;

enum CPU_SUBTEST_ENCRYPTION { CPU_ENC_AES = 0, CPU_ENC_SHA = 1, CPU_ENC_ECDSA = 2 };
const int NUM_ENCRYPTION_SUBTESTS = 3;
