/*
 * Tries the process launcher on its own, without a coordinator. Bodies run in forked children and
 * answer through the rows of mTable; WaitForAll watches for completion through a function the test
 * hands in. SetUp clears the flags and rates first, as the tests share the table. The children
 * must be gone once they are reaped or killed, or the launcher is destroyed.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "results/Baseline.h"
#include "workers/WorkerProcesses.h"
#include "timing/PerformanceTimer.h"

namespace {

bool NoChildrenLeft() {
    errno = 0;
    // waitpid gives 0 while a child still runs and a pid for one that has ended but was not
    // collected, so both count as left. ECHILD means there are none.
    return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

class WorkerProcessesTest : public ::testing::Test {
protected:
    Baseline record_;  // maps the shared table
    void SetUp() override {
        SetFlag(mTable->bExitAll, false);
        for (int i = 0; i < 4; i++) {
            SetFlag(mTable->bProcessComplete[i], false);
            StoreRate(mTable->dRes[i], 0);
        }
    }
};

TEST_F(WorkerProcessesTest, CollectsEveryWorkersRateAndReapsThem) {
    {
        WorkerProcesses workers;
        ASSERT_TRUE(workers.Start(3, [](int i) {
            StoreRate(mTable->dRes[i], 10.0 * (i + 1));
            // The flag goes up after the rate, so a parent that sees it finds the rate in place.
            SetFlag(mTable->bProcessComplete[i], true);
        }));
        auto complete = [](int i) { return ReadFlag(mTable->bProcessComplete[i]); };
        EXPECT_EQ(workers.WaitForAll(complete, true, 0), WaitResult::AllDone);
        EXPECT_EQ(ReadRate(mTable->dRes[0]) + ReadRate(mTable->dRes[1]) + ReadRate(mTable->dRes[2]),
                  60.0);
        workers.ReapAll();
    }
    EXPECT_TRUE(NoChildrenLeft());
}

TEST_F(WorkerProcessesTest, NoticesAWorkerThatDiesWithoutReporting) {
    WorkerProcesses workers;
    ASSERT_TRUE(workers.Start(2, [](int i) {
        if (i == 1) raise(SIGKILL);
        pause();
    }));
    auto complete = [](int i) { return ReadFlag(mTable->bProcessComplete[i]); };
    int64_t deadline = getTimeNSec() + 30 * NSEC_PER_SEC;
    EXPECT_EQ(workers.WaitForAll(complete, false, deadline), WaitResult::WorkerDied);
    EXPECT_EQ(workers.DeadWorker(), 1);
    workers.KillAll();
    EXPECT_TRUE(NoChildrenLeft());
}

TEST_F(WorkerProcessesTest, TimesOutAndKillsStragglers) {
    {
        WorkerProcesses workers;
        ASSERT_TRUE(workers.Start(2, [](int) { pause(); }));
        auto complete = [](int i) { return ReadFlag(mTable->bProcessComplete[i]); };
        int64_t deadline = getTimeNSec() + 100000000;
        EXPECT_EQ(workers.WaitForAll(complete, false, deadline), WaitResult::TimedOut);
    }  // the destructor kills and reaps
    EXPECT_TRUE(NoChildrenLeft());
}

pid_t FailSecondFork() {
    static int calls = 0;
    // The count lasts for the whole process, so of three starts the second fails, and a later test
    // would get real forks.
    return ++calls == 2 ? -1 : fork();
}

TEST_F(WorkerProcessesTest, FailedForkRaisesExitAllAndStillStartsTheRest) {
    WorkerProcesses workers(FailSecondFork);
    EXPECT_FALSE(workers.Start(3, [](int i) {
        while (!ReadFlag(mTable->bExitAll)) {
        }
        SetFlag(mTable->bProcessComplete[i], true);
    }));
    EXPECT_EQ(workers.Started(), 2);
    EXPECT_TRUE(ReadFlag(mTable->bExitAll));
    // Never true, so the wait cannot end as AllDone.
    auto ready = [](int) { return false; };
    EXPECT_EQ(workers.WaitForAll(ready, true, 0), WaitResult::ExitAll);
    workers.ReapAll();  // they saw bExitAll and ended by themselves
    EXPECT_TRUE(NoChildrenLeft());
}

}  // namespace
