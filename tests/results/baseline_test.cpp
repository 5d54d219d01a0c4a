#include "results/Baseline.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/InjectedSeams.h"
#include "workers/SharedMemoryTable.h"

namespace {

TEST(Baseline, StartsWithDefaults) {
    Baseline b;
    for (double r : b.mTestResults) EXPECT_EQ(r, 0.0);
    for (double r : b.mCpuSubResultsSIMD) EXPECT_EQ(r, 0.0);
    for (double r : b.mCpuSubResultsEncryption) EXPECT_EQ(r, 0.0);
    EXPECT_EQ(b.mCpuTresk, 0.0);
    EXPECT_EQ(b.mMemTresk, 0.0);
    EXPECT_EQ(b.mNumTestProcesses, 1);
    EXPECT_EQ(b.mNumCores, 1);
    EXPECT_EQ(b.mNumSockets, 1);
    EXPECT_EQ(b.mNumLogicals, 1);
    EXPECT_EQ(b.mTestDuration, 6);
    EXPECT_EQ(b.mTestIterations, 1);
    EXPECT_EQ(b.mMajorVersion, 10);
    EXPECT_EQ(b.mMinorVersion, 1);
    EXPECT_EQ(b.mBuild, 1004);
    EXPECT_TRUE(b.mProcessor.empty());
    EXPECT_TRUE(b.mSpecialBuildName.empty());
    EXPECT_FALSE(b.mResultsUploaded);
    EXPECT_FALSE(b.mIsTranslated);
    EXPECT_EQ(b.mTimeStamp, 0u);
    EXPECT_EQ(b.DBId, 0);
    EXPECT_EQ(b.filenameSalt, 0);
}

TEST(Baseline, ResultsCompleteNeedsAllSixteenPositive) {
    Baseline b;
    for (int i = 0; i < 9; i++) b.mTestResults[i] = 1;
    EXPECT_FALSE(b.ResultsComplete());
    for (int i = 9; i < 16; i++) b.mTestResults[i] = 1;
    EXPECT_TRUE(b.ResultsComplete());
    b.mTestResults[15] = -1;
    EXPECT_FALSE(b.ResultsComplete());
    b.mTestResults[15] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(b.ResultsComplete());
}

unsigned reportedLogicals = 0;
unsigned ReportedLogicals() { return reportedLogicals; }

// The system may report 0 (unknown) or more processors than the table has rows.
TEST(Baseline, GenerateBaselineKeepsProcessCountWithinTable) {
    Seams seams;
    seams.logicalProcessors = ReportedLogicals;
    InjectedSeams injected(seams);
    struct Case {
        unsigned reported;
        int used;
    };
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{6, 6}, Case{256, 256}, Case{300, 256}, Case{4294967295u, 256}}) {
        reportedLogicals = c.reported;
        Baseline b;
        b.GenerateBaseline();
        EXPECT_EQ(b.mNumLogicals, c.used) << c.reported;
        EXPECT_EQ(b.mNumTestProcesses, c.used) << c.reported;
        EXPECT_GT(b.mTimeStamp, 0u);
    }
}

TEST(SharedTable, ForkedChildWriteReachesParent) {
    Baseline b;
    ASSERT_NE(mTable, nullptr);
    MEMORY_TABLE* shared = mTable;
    Baseline another;
    EXPECT_EQ(mTable, shared) << "a later record shares the process's table";
    MEMORY_TABLE* fresh = MapSharedTable();
    EXPECT_FALSE(fresh->bStart) << "a new mapping starts zero-filled";
    EXPECT_EQ(fresh->dRes[MAX_TEST_WORKERS - 1], 0.0);
    munmap(fresh, sizeof(MEMORY_TABLE));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        mTable->dRes[3] = 12.5;
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(mTable->dRes[3], 12.5);
}

// qemu-user does not pass address-space limits on to the host, so there the
// mapping succeeds and the test has nothing to show.
const int kMappedAnyway = 42;

TEST(SharedTable, FailedMappingStopsWithAMessage) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(pipeFds[1], STDERR_FILENO);
        // No address space left for the table.
        rlimit limit{0, 0};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = 0;
        setrlimit(RLIMIT_AS, &limit);
        MEMORY_TABLE* table = MapSharedTable();
        table->dRes[0] = 1;
        _exit(kMappedAnyway);
    }
    close(pipeFds[1]);
    char buffer[256] = {};
    ssize_t n = read(pipeFds[0], buffer, sizeof buffer - 1);
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kMappedAnyway) GTEST_SKIP() << "address-space limit not enforced here";
    EXPECT_NE(WEXITSTATUS(status), 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer).rfind("cannot map shared test table: ", 0), 0u) << buffer;
}

}  // namespace
