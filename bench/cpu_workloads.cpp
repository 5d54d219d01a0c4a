// Runs each processor workload once in this process and prints its rate, and
// the encryption sub-rates. Usage: bench_cpu_workloads [seconds] (default 1).
// Figures depend on the load of the machine; the log goes to ./simd_debug.log.

#include <cstdio>
#include <cstdlib>

#include "cpu/Workloads.h"
#include "workers/SharedMemoryTable.h"

namespace {

struct WorkloadRow {
    const char* name;
    const char* unit;
    double (*run)(int iTestDuration);
};

double EncryptionInRowZero(int iTestDuration) { return NEWEncryptData(iTestDuration, 0); }

const WorkloadRow WORKLOADS[] = {
    {"Integer math", "MOps/s", NEWIntegerMathTest}, {"Floating-point math", "MOps/s", FloatingPointMathTest},
    {"Prime numbers", "primes/s", SieveOfAtkin},    {"String sorting", "strings/s", SortStrings},
    {"Encryption", "bytes/s", EncryptionInRowZero}, {"Compression", "bytes/s", NEWCompressData},
    {"Single thread", "score", SingleThread},
};

}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 1;
    if (seconds < 0) {
        std::fprintf(stderr, "usage: %s [seconds >= 0]\n", argv[0]);
        return 2;
    }
    // The encryption workload files its sub-rates in the shared table; in one
    // process a plain one serves.
    static MEMORY_TABLE table;
    mTable = &table;

    std::printf("duration %d s per workload\n", seconds);
    for (const WorkloadRow& workload : WORKLOADS) {
        double rate = workload.run(seconds);
        std::printf("%-20s %16.1f %s\n", workload.name, rate, workload.unit);
        if (workload.run == EncryptionInRowZero) {
            volatile double* sub = table.dSubResultsEncryption[0];
            std::printf("  %-18s %16.1f bytes/s\n", "AES-128 CFB", sub[CPU_ENC_AES]);
            std::printf("  %-18s %16.1f bytes/s\n", "SHA-256", sub[CPU_ENC_SHA]);
            std::printf("  %-18s %16.1f bytes/s\n", "ECDSA verify", sub[CPU_ENC_ECDSA]);
        }
    }
    return 0;
}
