/*
 * Checks the shared table across fork: a child's write must reach the parent, and a mapping that
 * fails must end the process with a message. Each child leaves by _exit, so its copy of the test
 * runner goes no further. The parent waits for it and then judges by the table, or by the exit
 * status and the text from a pipe.
 */
#include "workers/SharedMemoryTable.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(SharedTable, ForkedChildWriteReachesParent) {
    ASSERT_NE(mTable, nullptr) << "the table is mapped before main";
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
        // Reading the limit first keeps the hard limit as it is; just the soft one drops to 0.
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = 0;
        setrlimit(RLIMIT_AS, &limit);
        MEMORY_TABLE* table = MapSharedTable();
        table->dRes[0] = 1;
        _exit(kMappedAnyway);
    }
    // Closed so that read ends with 0 if the child writes nothing.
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
