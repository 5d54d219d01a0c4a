// Where a process or thread ran: the parsers on recorded texts, the track of
// readings, and a real child moved from one processor to another.

#include "probes/Placement.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "support/ScratchDirectory.h"
#include "sysinfo/Affinity.h"
#include "timing/PerformanceTimer.h"

namespace {

// Takes the place of the file system root: the recorded files lie under its proc directory, laid
// out as in the live one.
std::string Root() { return std::string(OMBRIX_FIXTURES) + "/evidence/placement"; }

TEST(Placement, RecordedTextsReadPastAnOddNameAndGiveTheCount) {
    // The name "(odd) name (x) 1" holds spaces, parentheses and ')'.
    std::optional<PlacementReading> reading = ReadPlacement(14833, 0, Root());
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->processor, 1);
    EXPECT_EQ(reading->migrations, 54u);

    std::string stat = ReadFileText(Root() + "/proc/14833/stat");
    // Half of the text ends before the processor field; a cut text has to give no value rather
    // than a wrong number.
    EXPECT_FALSE(ParseLastProcessor(stat.substr(0, stat.size() / 2)));
    EXPECT_FALSE(ParseLastProcessor(""));
    EXPECT_FALSE(ParseMigrations("se.exec_start : 1.0\nnr_switches : 3\n"));
    EXPECT_FALSE(ParseMigrations("se.nr_migrations : many\n"));
    EXPECT_FALSE(ReadPlacement(14833, 14834, Root()));  // a thread that has gone
}

TEST(Placement, ATrackCountsMigrationsFromTheKernelOrFromTheChangesItSaw) {
    struct Case {
        const char* what;
        std::vector<PlacementReading> readings;
        CpuNumbers processors;
        uint64_t migrations;
    };
    // In the first row 0, 0, 1, 1, 0 holds two changes. In the second the kernel's count rises
    // from 5 to 9, which makes 4 although only one change shows. In the third the count stays at 5
    // and then disappears, so the 2 comes from the changes 2 to 3 and back. Processors() lists a
    // processor once however often it is revisited.
    for (const Case& c : std::vector<Case>{
             {"no count: changes between readings", {{0, {}}, {0, {}}, {1, {}}, {1, {}}, {0, {}}}, {0, 1}, 2},
             {"the kernel saw moves between readings", {{0, 5}, {0, 6}, {1, 9}}, {0, 1}, 4},
             {"the count vanished with the process", {{2, 5}, {2, 5}, {3, {}}, {2, {}}}, {2, 3}, 2},
             {"one processor throughout", {{3, 7}, {3, 7}}, {3}, 0},
         }) {
        SCOPED_TRACE(c.what);
        PlacementTrack track;
        for (const PlacementReading& reading : c.readings) track.Add(reading);
        EXPECT_EQ(track.Readings(), static_cast<int>(c.readings.size()));
        EXPECT_EQ(track.Processors(), c.processors);
        EXPECT_EQ(track.Migrations(), c.migrations);
        EXPECT_EQ(track.LastProcessor(), c.readings.back().processor);
    }
}

// Reads the placement until it shows `processor`, for at most five seconds.
std::optional<PlacementReading> WaitUntilOn(const std::function<std::optional<PlacementReading>()>& read,
                                            int processor) {
    int64_t until = getTimeNSec() + 5000000000LL;
    std::optional<PlacementReading> reading;
    while (getTimeNSec() < until) {
        reading = read();
        if (reading && reading->processor == processor) return reading;
        usleep(1000);
    }
    // After a timeout this is the last reading, which may be empty or show another processor, so
    // callers check it again.
    return reading;
}

TEST(Placement, AChildMovedToAnotherProcessorIsSeenThereWithAMigration) {
    CpuNumbers allowed = QueryAllowedCpus().cpus;
    if (allowed.size() < 2) GTEST_SKIP() << "needs two processors";
    int first = allowed[0], second = allowed[1];
    pid_t child = fork();
    if (child == 0) {
        // The child never leaves this loop, so it runs none of the test code below. The volatile
        // counter keeps the compiler from dropping the loop.
        for (volatile unsigned spin = 0;; spin++) {}
    }
    ASSERT_GT(child, 0);
    auto read = [child] { return ReadPlacement(child); };
    PlacementTrack track;
    EXPECT_EQ(ConfineToCpus({first}, child), "");
    // Without this wait the child could be moved on before it was ever read on the first
    // processor.
    std::optional<PlacementReading> before = WaitUntilOn(read, first);
    EXPECT_EQ(ConfineToCpus({second}, child), "");
    std::optional<PlacementReading> after = WaitUntilOn(read, second);
    // The child is killed and reaped before the next ASSERT, because a failed ASSERT returns from
    // the test and would leave it spinning.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    ASSERT_TRUE(before && after);
    EXPECT_EQ(before->processor, first);
    EXPECT_EQ(after->processor, second);
    track.Add(*before);
    track.Add(*after);
    EXPECT_EQ(track.Processors(), (CpuNumbers{first, second}));
    EXPECT_GE(track.Migrations(), 1u);
    // Either reading may lack the kernel's count; the track then still has the change of processor
    // to go by.
    if (before->migrations && after->migrations) {
        EXPECT_GT(*after->migrations, *before->migrations);
    }
}

TEST(Placement, AThreadIsReadFromItsOwnTaskFiles) {
    CpuNumbers allowed = QueryAllowedCpus().cpus;
    int target = allowed.back();
    std::atomic<pid_t> tid{0};
    std::atomic<bool> stop{false};
    std::thread spinner([&] {
        ConfineToCpus({target}, static_cast<pid_t>(syscall(SYS_gettid)));
        // The id is published after the call that confines the thread, so the main thread takes no
        // reading before that call has returned.
        tid = static_cast<pid_t>(syscall(SYS_gettid));
        while (!stop) {}
    });
    while (tid == 0) std::this_thread::yield();
    std::optional<PlacementReading> reading = WaitUntilOn([&] { return ReadPlacement(getpid(), tid); }, target);
    // Stopping and joining come before the ASSERT, since leaving the test with a joinable
    // std::thread would terminate the whole program.
    stop = true;
    spinner.join();
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->processor, target);
}

}  // namespace
