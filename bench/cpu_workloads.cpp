// Runs processor workloads in this process, one after the other, and prints
// each rate with its sub-rates: the workloads themselves, without worker
// processes, start line or time limit around them. The debug log goes to
// ./simd_debug.log.

#include <string>
#include <vector>

#include "cpu/CpuRunner.h"
#include "results/TestCatalog.h"
#include "support/BenchSupport.h"
#include "workers/SharedMemoryTable.h"

namespace {

const BenchProgram PROGRAM = {
    "cpu_workloads",
    "Runs each processor workload TEST in this process, without worker processes,\n"
    "and prints its rate and sub-rates.",
    {},  // the defaults of BenchSettings
    {{"-d", "--duration", "SECONDS", 1, MOST_BENCH_SECONDS, &BenchSettings::seconds, "seconds each workload runs",
      nullptr}},
    IsCpuTest,
};

// The row the workload files its sub-rates in: it runs as worker 0.
const volatile double* SubResultRow(int test) {
    if (test == CPU_TEST_ENCRYPTION) return mTable->dSubResultsEncryption[0];
    if (test == CPU_TEST_SIMD) return mTable->dSubResultsSIMD[0];
    return nullptr;
}

void RunWorkloadOnce(int test, int seconds, BenchFigures& figures) {
    double rate = CpuTestThread(test, seconds, 0);
    const TestDescriptor& row = TEST_CATALOG[test];
    std::vector<double> subResults(row.subResultCount);
    for (int k = 0; k < row.subResultCount; k++) {
        int slot = row.subResults[k].slot;
        subResults[slot] = ReadRate(SubResultRow(test)[slot]);
    }
    figures.AddTestResult(test, rate, subResults.data());
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchProgram(PROGRAM, argc, argv, [](const BenchSettings& settings) {
        BenchRun run(PROGRAM, settings);
        run.RepeatEachTest(
            settings.tests,
            [&](int test) { return BenchTestHeading(test, std::to_string(settings.seconds) + " s in this process"); },
            [&](int test, BenchFigures& figures) { RunWorkloadOnce(test, settings.seconds, figures); });
        return run.Finish();
    });
}
