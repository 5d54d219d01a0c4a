// Runs memory tests one at a time through the program's own sequence step
// and memory test runner, once per repetition, and prints each run's figure
// with the wall and CPU time of the whole call (set-up included), and for
// the database test the peak resident memory of a worker.

#include <string>

#include "memory/MemoryFitCheck.h"
#include "memory/MemoryRunner.h"
#include "results/Baseline.h"
#include "results/Scores.h"
#include "results/TestCatalog.h"
#include "support/BenchSupport.h"

namespace {

const BenchProgram PROGRAM = {
    "memory",
    "Runs each memory test TEST through the memory test runner and prints its\n"
    "figure with the wall and CPU time of the whole call, set-up included.",
    {},  // the defaults of BenchSettings
    {{"-d", "--duration", "SECONDS", 1, MOST_BENCH_SECONDS, &BenchSettings::seconds, "seconds each test runs", nullptr},
     {"-p", "--processes", "N", 1, MAX_TEST_WORKERS, &BenchSettings::workers, "test processes",
      "one per logical processor"},
     {"-c", "--cores", "N", 1, MAX_TEST_WORKERS, &BenchSettings::cores,
      "physical cores the database process rule assumes", "as probed"}},
    IsMemoryTest,
};

// The database test is the one memory test with worker processes; the
// kernel keeps the peak of the largest child waited for, so this is the
// largest worker of this and every earlier run.
void AddRunFigures(const BenchSequenceRun& run, BenchFigures& figures) {
    if (run.test == MEMORY_TEST_DATABASE) {
        figures.Add("database.peak-rss-worker", "  peak resident memory, worker", "MiB", run.after.peakChildrenMiB);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchProgram(PROGRAM, argc, argv, [](const BenchSettings& settings) {
        Baseline record;
        DescribeBenchMachine(settings, record);
        std::printf("%d logical, %d cores, %d test processes; MemAvailable %lld MiB\n", record.mNumLogicals,
                    record.mNumCores, record.mNumTestProcesses,
                    static_cast<long long>(CurrentMemAvailable() / 1048576));

        BenchRun run(PROGRAM, settings);
        run.RepeatEachTestInSequence(
            settings.tests, record,
            [&](int test) { return BenchTestHeading(test, std::to_string(settings.seconds) + " s"); }, AddRunFigures);
        return run.Finish();
    });
}
