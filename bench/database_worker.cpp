// Runs one database worker's work in this process, without forking (forked
// children do not survive some user-mode emulators), and prints its rate and
// the peak resident memory it reached: the figure the database memory
// estimate of each architecture is taken from. Under an emulator the peak
// includes the emulator's own memory, so it errs on the high side; the peak
// before the worker's data is printed so that share can be told apart.

#include <sqlite3.h>

#include <string>

#include "memory/Database.h"
#include "results/TestCatalog.h"
#include "support/BenchSupport.h"

namespace {

const BenchProgram PROGRAM = {
    "database_worker",
    "Runs one full-sized database worker in this process and prints its rate and\n"
    "the peak resident memory of the process.",
    {},  // the defaults of BenchSettings
    {{"-d", "--duration", "SECONDS", 0, MOST_BENCH_SECONDS, &BenchSettings::seconds,
      "seconds of rounds (0: one round up to its first query)", nullptr}},
    nullptr,
};

void RunWorkerOnce(int seconds, BenchFigures& figures) {
    DatabaseTestData data;
    GenerateDatabaseData(FULL_DATABASE_WORKLOAD.NameSlots, data);
    sqlite3* dbHandle = nullptr;
    if (sqlite3_open(":memory:", &dbHandle) != SQLITE_OK) {
        sqlite3_close(dbHandle);
        figures.AddTestResult(MEMORY_TEST_DATABASE, 0, nullptr);
        return;
    }
    DatabaseRoundsResult run = RunDatabaseRounds(dbHandle, data, FULL_DATABASE_WORKLOAD.RowsPerRound, seconds);
    sqlite3_close(dbHandle);
    double rate = 0;
    if (!run.stoppedOnError) {
        double timeElapsed = (run.timerStop - run.timerStart) / 1e9;
        rate = (run.TotalOperations_Insert + run.TotalOperations_Query) / timeElapsed / 1000;
    }
    figures.AddTestResult(MEMORY_TEST_DATABASE, rate, nullptr);
    figures.Add("database.rows", "  rows inserted", "rows", static_cast<double>(run.TotalOperations_Insert));
    figures.Add("database.peak-rss", "  peak resident memory, this process", "MiB", BenchResourceUseNow().peakSelfMiB);
    figures.Add("database.sqlite-highwater", "  SQLite's own peak allocation", "MiB",
                sqlite3_memory_highwater(0) / 1048576.0);
    figures.Add("database.estimate", "  estimate the fit check uses", "MiB",
                FULL_DATABASE_WORKLOAD.MemoryBytes() / 1048576.0);
}

}  // namespace

int main(int argc, char** argv) {
    BenchSettings settings;
    int exitStatus = 0;
    if (!ReadBenchCommandLine(PROGRAM, argc, argv, settings, exitStatus)) return exitStatus;

    std::printf("peak resident memory before the worker's data %s MiB\n",
                FormatBenchNumber(BenchResourceUseNow().peakSelfMiB).c_str());
    BenchRun run(PROGRAM, settings);
    run.Repeat(
        BenchTestHeading(MEMORY_TEST_DATABASE, std::to_string(settings.seconds) + " s, 1 worker in this process"),
        [&](BenchFigures& figures) { RunWorkerOnce(settings.seconds, figures); });
    return run.Finish();
}
