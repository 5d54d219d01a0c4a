#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "support/ScratchDirectory.h"
#include "timing/PerformanceTimer.h"

namespace {

// Runs each test in a scratch working directory, since the log is relative.
class InScratchDirectory : public ::testing::Test {
protected:
    ScratchWorkingDirectory mScratch;
};

TEST(Clock, NeverDecreasesAndMeasuresASleep) {
    int64_t first = getTimeNSec();
    int64_t second = getTimeNSec();
    EXPECT_LE(first, second);
    usleep(200000);
    int64_t elapsed = getTimeNSec() - second;
    EXPECT_GE(elapsed, 200000000);
    EXPECT_LT(elapsed, 2000000000);
}

TEST_F(InScratchDirectory, LoggerAppendsTimeStampedLines) {
    Logger("abc");
    Logger("");
    std::string log = LogText();
    std::regex line("[0-9]+\\.[0-9]{6}: abc\n[0-9]+\\.[0-9]{6}: \n");
    EXPECT_TRUE(std::regex_match(log, line)) << log;
}

TEST_F(InScratchDirectory, LoggerIsSilentInAReadOnlyDirectory) {
    if (geteuid() == 0) {
        // root writes anyway; a missing directory fails the same way
        ASSERT_EQ(mkdir("gone", 0700), 0);
        ASSERT_EQ(chdir("gone"), 0);
        ASSERT_EQ(rmdir("../gone"), 0);
    } else {
        ASSERT_EQ(chmod(mScratch.Path().c_str(), 0500), 0);
    }
    Logger("nowhere to go");
    std::ifstream in("simd_debug.log");
    EXPECT_FALSE(in.is_open());
}

// The log is written only to a regular file of that name: a symbolic link
// (dangling or not) is not followed and a FIFO neither blocks nor is written.
TEST_F(InScratchDirectory, LoggerWritesOnlyToARegularFileOfItsName) {
    WriteFileText("target", "kept\n");

    ASSERT_EQ(symlink("target", "simd_debug.log"), 0);
    Logger("through a link");
    EXPECT_EQ(ReadFileText("target"), "kept\n");
    ASSERT_EQ(unlink("simd_debug.log"), 0);

    ASSERT_EQ(symlink("absent", "simd_debug.log"), 0);
    Logger("through a dangling link");
    EXPECT_NE(access("absent", F_OK), 0) << "the link's target was created";
    ASSERT_EQ(unlink("simd_debug.log"), 0);

    ASSERT_EQ(mkfifo("simd_debug.log", 0600), 0);
    int fifoReader = open("simd_debug.log", O_RDONLY | O_NONBLOCK);  // a reader would let a plain open write
    ASSERT_GE(fifoReader, 0);
    Logger("into a fifo");
    char byte = 0;
    EXPECT_LE(read(fifoReader, &byte, 1), 0) << "the line went into the FIFO";
    close(fifoReader);
    ASSERT_EQ(unlink("simd_debug.log"), 0);
    ASSERT_EQ(mkfifo("simd_debug.log", 0600), 0);
    Logger("into a fifo nobody reads");  // would block for ever without a reader
    ASSERT_EQ(unlink("simd_debug.log"), 0);

    Logger("into a file");
    EXPECT_EQ(LoggedMessages(), std::vector<std::string>{"into a file"});
}

void IgnoreSignal(int) {}

TEST(Clock, SleepFullyOutlastsASignal) {
    struct sigaction action {};
    action.sa_handler = IgnoreSignal;  // no SA_RESTART: a plain sleep would end early
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    pthread_t sleeper = pthread_self();
    std::thread waker([sleeper] {
        usleep(50000);
        pthread_kill(sleeper, SIGUSR1);
    });
    int64_t start = getTimeNSec();
    SleepFully(300000000);
    int64_t elapsed = getTimeNSec() - start;
    waker.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_GE(elapsed, 300000000);
}

// Workloads write their final values here: the stream is open and stays
// good, so every later write is carried out too.
TEST(NullStream, SwallowsEverything) {
    m_out << 42 << "text" << 1.5 << std::flush;
    EXPECT_TRUE(m_out.is_open());
    EXPECT_TRUE(m_out.good());
}

}  // namespace
