// Runs processor tests through the program's own sequence step and runner
// (forked workers, common start, time limit), once per repetition, and
// prints each run's rate together with what the run cost:
// wall time against the nominal 1 s + duration per multi-process run, and
// the CPU time of the parent (which should spin only while it waits for
// readiness and completion, never while it sleeps) and of its workers.
//
// The duration is at least 1 s: the time limit is ten times the duration
// past the parent's sleep, so a 0 s run leaves the workers no time at all.

#include <string>

#include "cpu/CpuRunner.h"
#include "results/Baseline.h"
#include "results/Scores.h"
#include "results/TestCatalog.h"
#include "support/BenchSupport.h"

namespace {

const BenchProgram PROGRAM = {
    "cpu_test",
    "Runs each processor test TEST through the runner, in forked worker processes,\n"
    "and prints its rate with the wall and CPU time the run cost.",
    {TEST_DURATION_SHORT},  // seconds, then the other defaults of BenchSettings
    {{"-d", "--duration", "SECONDS", 1, MOST_BENCH_SECONDS, &BenchSettings::seconds, "seconds each test runs", nullptr},
     {"-p", "--workers", "N", 1, MAX_TEST_WORKERS, &BenchSettings::workers, "worker processes",
      "one per logical processor"}},
    IsCpuTest,
};

// The runner forks once per run, twice for the prime test on a machine with
// more workers than cores.
int MultiProcessRuns(const Baseline& record, int test) {
    bool crossPlatformRun = test == CPU_TEST_PRIME && record.mNumCores < record.mNumTestProcesses;
    return crossPlatformRun ? 2 : 1;
}

// The figures of a run besides its rate and cost: the second prime run and
// the wall time beyond the nominal.
void AddRunFigures(const Baseline& record, const BenchSequenceRun& run, BenchFigures& figures) {
    const char* id = TEST_CATALOG[run.test].shortName;
    if (MultiProcessRuns(record, run.test) == 2) {
        figures.Add(std::string(id) + ".cross-platform", "  one worker per core", TEST_CATALOG[run.test].unitText,
                    run.crossPlatformAdded / TEST_CATALOG[run.test].displayDivisor);
    }
    // Outside its sleeps the parent spins; during them it should use nothing.
    double nominal = MultiProcessRuns(record, run.test) * (1.0 + record.mTestDuration);
    figures.Add(std::string(id) + ".beyond-nominal", "  wall time beyond the nominal", "s",
                (run.after.wallNs - run.before.wallNs) / 1e9 - nominal);
}

std::string Heading(int test, const Baseline& record) {
    int workers = test == CPU_TEST_SINGLE_THREAD ? 1 : record.mNumTestProcesses;
    return BenchTestHeading(test, std::to_string(record.mTestDuration) + " s, " + std::to_string(workers) +
                                      " worker(s), " + std::to_string(MultiProcessRuns(record, test)) +
                                      " multi-process run(s) of nominal 1 s + duration");
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchProgram(PROGRAM, argc, argv, [](const BenchSettings& settings) {
        Baseline record;
        DescribeBenchMachine(settings, record);

        BenchRun run(PROGRAM, settings);
        run.RepeatEachTestInSequence(
            settings.tests, record, [&](int test) { return Heading(test, record); },
            [&](const BenchSequenceRun& done, BenchFigures& figures) { AddRunFigures(record, done, figures); });
        return run.Finish();
    });
}
