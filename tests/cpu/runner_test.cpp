#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cpu/CpuRunner.h"
#include "results/Baseline.h"
#include "support/ChildProcesses.h"
#include "support/ScratchDirectory.h"
#include "timing/PerformanceTimer.h"
#include "workers/SharedMemoryTable.h"
#include "workers/WorkerProcesses.h"

namespace {

double SecondsSince(int64_t startNs) { return (getTimeNSec() - startNs) / 1e9; }

// Fake workloads; they run inside the forked workers.
double ReportHundred(int, int, int) { return 100.0; }

double EchoArguments(int test, int duration, int index) { return 1000.0 * test + 100.0 * duration + index; }

double WriteSubResults(int, int, int index) {
    for (int k = 0; k < NUM_ENCRYPTION_SUBTESTS; k++) {
        StoreRate(mTable->dSubResultsEncryption[index][k], 10.0 * (index + 1) + k);
    }
    for (int k = 0; k < NUM_SIMD_SUBTESTS; k++) {
        StoreRate(mTable->dSubResultsSIMD[index][k], 100.0 * (index + 1) + k);
    }
    return 1.0;
}

double WriteSubResultsThenHang(int test, int duration, int index) {
    WriteSubResults(test, duration, index);
    for (;;) pause();
}

double SecondWorkerKilled(int, int, int index) {
    if (index == 1) raise(SIGKILL);
    return 100.0;
}

double SecondWorkerThrows(int, int, int index) {
    if (index == 1) throw std::runtime_error("workload failed");
    return 100.0;
}

// Fork stand-ins; forkCalls counts the calls made by the parent.
int forkCalls = 0;

pid_t ForkFailsThird() { return ++forkCalls == 3 ? -1 : fork(); }

pid_t ForkAlwaysFails() {
    ++forkCalls;
    return -1;
}

pid_t ForkSecondChildDiesAtOnce() {
    pid_t pid = fork();
    if (pid == 0 && forkCalls == 1) raise(SIGKILL);
    ++forkCalls;
    return pid;
}

// A workload that catches an exception says so on its standard error, as
// the encryption and compression workloads do (on the descriptor: the
// fixture keeps std::cerr in a string, and so would the worker's copy).
double SecondWorkerReportsAFailure(int, int, int index) {
    if (index == 1) std::fputs("DEBUG: [ECDSA] Exception: \x1b[2Jno curve\n", stderr);
    return 100.0;
}

// The kinds of the departures noted, in order.
std::vector<Departure> KindsOf(const std::vector<DepartureNote>& notes) {
    std::vector<Departure> kinds;
    for (const DepartureNote& note : notes) kinds.push_back(note.kind);
    return kinds;
}

// Every test runs in a scratch directory (the debug log is relative) on a
// fresh record and table, and must leave no worker process behind.
class CpuRunner : public ::testing::Test {
protected:
    void SetUp() override {
        forkCalls = 0;
        mRecord.mTestDuration = 1;
        mSavedCerr = std::cerr.rdbuf(mStderr.rdbuf());
    }
    void TearDown() override {
        std::cerr.rdbuf(mSavedCerr);
        CpuWorkloadSeam().Restore();
        WorkerForkSeam().Restore();
        EXPECT_TRUE(NoChildrenLeft());
    }
    static void UseWorkload(double (*workload)(int, int, int), pid_t (*forkProcess)() = nullptr) {
        CpuWorkloadSeam().StandIn(workload);
        if (forkProcess != nullptr) WorkerForkSeam().StandIn(forkProcess);
    }
    // True when the lines appear in the log in this order.
    static bool LogHasInOrder(const std::vector<std::string>& lines) {
        std::string log = LogText();
        size_t at = 0;
        for (const std::string& line : lines) {
            at = log.find(": " + line + "\n", at);
            if (at == std::string::npos) return false;
        }
        return true;
    }

    Baseline mRecord;
    std::ostringstream mStderr;
    std::streambuf* mSavedCerr = nullptr;
    ScratchWorkingDirectory mScratch;
};

TEST_F(CpuRunner, SumsTheWorkersRatesAndAccumulates) {
    UseWorkload(ReportHundred);
    mRecord.mNumTestProcesses = 4;
    // Stale sub-rates in the table must not reach a test that has none.
    StoreRate(mTable->dSubResultsEncryption[0][CPU_ENC_AES], 7.0);
    StoreRate(mTable->dSubResultsSIMD[0][CPU_SIMD_BASIC], 7.0);

    RunCpuTest(CPU_TEST_INTEGER, mRecord);
    EXPECT_EQ(mRecord.mTestResults[CPU_TEST_INTEGER], 400.0);
    RunCpuTest(CPU_TEST_INTEGER, mRecord);
    EXPECT_EQ(mRecord.mTestResults[CPU_TEST_INTEGER], 800.0);

    EXPECT_TRUE(LogHasInOrder({"Running CPU Test: 0 on 4 Thread(s)", "CPU Test: 0 Cumulative Total = 400",
                               "Running CPU Test: 0 on 4 Thread(s)", "CPU Test: 0 Cumulative Total = 800"}))
        << LogText();
    for (double sub : mRecord.mCpuSubResultsEncryption) EXPECT_EQ(sub, 0.0);
    for (double sub : mRecord.mCpuSubResultsSIMD) EXPECT_EQ(sub, 0.0);
    EXPECT_EQ(mRecord.mCpuPrimesCrossPlatfrom, 0.0);
    EXPECT_EQ(mStderr.str(), "");
}

TEST_F(CpuRunner, SingleThreadTestRunsInExactlyOneWorker) {
    UseWorkload(EchoArguments);
    mRecord.mNumTestProcesses = 4;
    RunCpuTest(CPU_TEST_SINGLE_THREAD, mRecord);
    // test 6, duration 1, row 0, and no other worker's rate
    EXPECT_EQ(mRecord.mTestResults[CPU_TEST_SINGLE_THREAD], 6100.0);
    EXPECT_TRUE(LogHasInOrder({"Running CPU Test: 6 on 1 Thread(s)", "CPU Test: 6 Cumulative Total = 6100"}))
        << LogText();
}

// Two workers; with fewer physical cores than workers the prime test runs
// again on the cores and adds that rate to the cross-platform figure.
TEST_F(CpuRunner, PrimeTestRunsAgainOnPhysicalCoresOnlyWhenWorkersOutnumberThem) {
    struct Case {
        int cores;
        double result;
        double crossPlatform;
        bool secondRun;
    };
    const Case cases[] = {
        {1, 2100.0 + 2101.0, 5.0 + 2100.0, true},
        {2, 2100.0 + 2101.0, 5.0, false},
    };
    UseWorkload(EchoArguments);
    for (const Case& c : cases) {
        SCOPED_TRACE("cores " + std::to_string(c.cores));
        std::remove("simd_debug.log");  // each case reads only its own log lines
        mRecord.mTestResults[CPU_TEST_PRIME] = 0;
        mRecord.mNumTestProcesses = 2;
        mRecord.mNumCores = c.cores;
        mRecord.mCpuPrimesCrossPlatfrom = 5.0;
        RunCpuTest(CPU_TEST_PRIME, mRecord);
        EXPECT_EQ(mRecord.mTestResults[CPU_TEST_PRIME], c.result);
        EXPECT_EQ(mRecord.mCpuPrimesCrossPlatfrom, c.crossPlatform);
        EXPECT_EQ(LogText().find("Cross Platform") != std::string::npos, c.secondRun) << LogText();
        EXPECT_TRUE(LogHasInOrder({"Running CPU Test: 2 on 2 Thread(s)", "CPU Test: 2 Cumulative Total = 4201"}))
            << LogText();
    }
}

// Encryption and SIMD add their workers' sub-rates (worker i wrote
// 10(i+1)+k and 100(i+1)+k); each leaves the other's sums alone.
TEST_F(CpuRunner, EncryptionAndSimdAddTheirWorkersSubResults) {
    UseWorkload(WriteSubResults);
    mRecord.mNumTestProcesses = 2;
    for (int test : {CPU_TEST_ENCRYPTION, CPU_TEST_SIMD}) {
        SCOPED_TRACE(test);
        for (double& sub : mRecord.mCpuSubResultsEncryption) sub = 1.0;
        for (double& sub : mRecord.mCpuSubResultsSIMD) sub = 1.0;
        RunCpuTest(test, mRecord);
        EXPECT_EQ(mRecord.mTestResults[test], 2.0);
        bool encryption = test == CPU_TEST_ENCRYPTION;
        for (int k = 0; k < NUM_ENCRYPTION_SUBTESTS; k++) {
            EXPECT_EQ(mRecord.mCpuSubResultsEncryption[k], encryption ? 1.0 + 30.0 + 2 * k : 1.0);
        }
        for (int k = 0; k < NUM_SIMD_SUBTESTS; k++) {
            EXPECT_EQ(mRecord.mCpuSubResultsSIMD[k], encryption ? 1.0 : 1.0 + 300.0 + 2 * k);
        }
    }
}

TEST_F(CpuRunner, WorkloadThatNeverReturnsTimesOutAndIsKilled) {
    UseWorkload(WriteSubResultsThenHang);
    mRecord.mNumTestProcesses = 2;
    mRecord.mTestDuration = 0;  // the limit is ten times the duration: none
    RunCpuTest(CPU_TEST_ENCRYPTION, mRecord);
    EXPECT_EQ(mRecord.mTestResults[CPU_TEST_ENCRYPTION], 0.0);
    for (double sub : mRecord.mCpuSubResultsEncryption) EXPECT_EQ(sub, 0.0);
    EXPECT_TRUE(
        LogHasInOrder({"Running CPU Test: 4 on 2 Thread(s)", "Test Timeout", "CPU Test: 4 Cumulative Total = 0"}))
        << LogText();
    // TearDown checks that the hung workers were killed and reaped.
}

// A worker that ends without a result is noticed by its pid as soon as the
// parent waits, not after the ten-fold time limit (1 + 1 + 10 s here).
TEST_F(CpuRunner, WorkerEndingWithoutResultEndsTheRunAfterTheSleep) {
    struct Case {
        const char* name;
        double (*workload)(int, int, int);
    };
    for (const Case& c : {Case{"killed", SecondWorkerKilled}, Case{"threw", SecondWorkerThrows}}) {
        SCOPED_TRACE(c.name);
        UseWorkload(c.workload);
        int64_t start = getTimeNSec();
        EXPECT_EQ(CPUMultiProcCaller(CPU_TEST_INTEGER, mRecord, 3), 0.0);
        EXPECT_LT(SecondsSince(start), 1 + 1 + 10);
        std::string log = LogText();
        EXPECT_TRUE(LogHasInOrder({"Worker 1 ended without a result", "Test Aborted"})) << log;
        EXPECT_EQ(log.find("Test Timeout"), std::string::npos) << log;
        EXPECT_TRUE(NoChildrenLeft());
        std::remove("simd_debug.log");
    }
}

TEST_F(CpuRunner, WorkerDyingBeforeItIsReadyEndsTheRunAtOnce) {
    UseWorkload(ReportHundred, ForkSecondChildDiesAtOnce);
    EXPECT_EQ(CPUMultiProcCaller(CPU_TEST_INTEGER, mRecord, 3), 0.0);
    EXPECT_FALSE(ReadFlag(mTable->bStart));
    EXPECT_TRUE(LogHasInOrder({"Worker 1 ended without a result", "Test Aborted"})) << LogText();
}

TEST_F(CpuRunner, FailedForkAbandonsTheRunBeforeAnyWorkloadStarts) {
    UseWorkload(ReportHundred, ForkFailsThird);
    DepartureList departures;
    EXPECT_EQ(CPUMultiProcCaller(CPU_TEST_ENCRYPTION, mRecord, 4, RunContext{nullptr, &departures}), 0.0);
    EXPECT_EQ(forkCalls, 4);  // the loop goes on after the failure
    EXPECT_FALSE(ReadFlag(mTable->bStart));
    // The one channel is the run's departures: no line on standard error,
    // none in the debug log.
    EXPECT_EQ(KindsOf(departures.Take()), std::vector<Departure>{Departure::NotStarted});
    EXPECT_EQ(mStderr.str(), "");
    EXPECT_EQ(LogText(), "");
}

// What a worker's workload says of its failure becomes a departure of the
// run, whole and in its own words (shown escaped wherever it is shown),
// never a line over the screen; the run still delivers the other workers.
TEST_F(CpuRunner, AWorkersReportedFailureIsADepartureOfTheRun) {
    UseWorkload(SecondWorkerReportsAFailure);
    DepartureList departures;
    EXPECT_EQ(CPUMultiProcCaller(CPU_TEST_INTEGER, mRecord, 2, RunContext{nullptr, &departures}), 200.0);
    std::vector<DepartureNote> notes = departures.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].kind, Departure::WorkloadFailed);
    EXPECT_EQ(notes[0].detail, "a worker reported: DEBUG: [ECDSA] Exception: \x1b[2Jno curve");
}

TEST_F(CpuRunner, WorkerCountIsClampedToTheTableRows) {
    UseWorkload(ReportHundred, ForkAlwaysFails);
    EXPECT_EQ(CPUMultiProcCaller(CPU_TEST_INTEGER, mRecord, MAX_TEST_WORKERS + 44), 0.0);
    EXPECT_EQ(forkCalls, MAX_TEST_WORKERS);
    EXPECT_NE(LogText().find("300 workers asked for, the table has 256 rows; running 256"), std::string::npos)
        << LogText();
}

TEST_F(CpuRunner, NoWorkersSleepsOneSecondPlusDurationAndReturnsZero) {
    UseWorkload(ReportHundred);
    mRecord.mTestDuration = 0;
    int64_t start = getTimeNSec();
    EXPECT_EQ(CPUMultiProcCaller(CPU_TEST_INTEGER, mRecord, 0), 0.0);
    EXPECT_GE(SecondsSince(start), 1.0);
    EXPECT_EQ(mStderr.str(), "");
}

TEST(CpuTestThread, UnknownTestNumberRunsNothing) {
    EXPECT_EQ(CpuTestThread(-1, 0, 0), 0.0);
    EXPECT_EQ(CpuTestThread(NUM_CPU_TESTS, 0, 0), 0.0);
}

// Exit codes of the child that meets the process limit.
enum LimitedChildOutcome {
    LIMITED_OK = 0,
    LIMITED_NO_UID_DROP,
    LIMITED_NO_LIMIT,
    LIMITED_NONZERO_RATE,
    LIMITED_WORKLOAD_STARTED,
    LIMITED_CHILDREN_LEFT,
    LIMITED_NO_DEPARTURE
};

// Runs as an unprivileged user with no room for another process, so every
// fork of the runner fails for real. (A limit that lets the first workers
// through would also stop the emulator's own threads in them under qemu-user.)
int RunWithProcessLimit(Baseline& record) {
    // The process limit does not bind root.
    const uid_t nobody = 65534;
    if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) return LIMITED_NO_UID_DROP;
    rlimit limit{0, 0};
    if (setrlimit(RLIMIT_NPROC, &limit) != 0) return LIMITED_NO_LIMIT;
    DepartureList departures;
    if (CPUMultiProcCaller(CPU_TEST_INTEGER, record, 4, RunContext{nullptr, &departures}) != 0.0) {
        return LIMITED_NONZERO_RATE;
    }
    if (KindsOf(departures.Take()) != std::vector<Departure>{Departure::NotStarted}) return LIMITED_NO_DEPARTURE;
    if (ReadFlag(mTable->bStart)) return LIMITED_WORKLOAD_STARTED;
    if (!NoChildrenLeft()) return LIMITED_CHILDREN_LEFT;
    return LIMITED_OK;
}

TEST_F(CpuRunner, RealForkFailureIsADepartureAndZero) {
    UseWorkload(ReportHundred);
    int errorPipe[2];
    ASSERT_EQ(pipe(errorPipe), 0);
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::cerr.rdbuf(mSavedCerr);
        dup2(errorPipe[1], STDERR_FILENO);
        close(errorPipe[0]);
        close(errorPipe[1]);
        _exit(RunWithProcessLimit(mRecord));
    }
    close(errorPipe[1]);
    std::string written;
    char buffer[256];
    ssize_t got;
    while ((got = read(errorPipe[0], buffer, sizeof buffer)) > 0) written.append(buffer, got);
    close(errorPipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), LIMITED_OK);
    EXPECT_EQ(written, "");
}

}  // namespace
