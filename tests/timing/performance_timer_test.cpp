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
    ScratchWorkingDirectory scratch_;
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
        ASSERT_EQ(chmod(scratch_.Path().c_str(), 0500), 0);
    }
    Logger("nowhere to go");
    std::ifstream in("simd_debug.log");
    EXPECT_FALSE(in.is_open());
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

TEST(NullStream, SwallowsEverything) {
    m_out << 42 << "text" << 1.5;
    SUCCEED();
}

}  // namespace
