#include <gtest/gtest.h>

#include <cstdlib>

#include "memory/MemoryFitCheck.h"
#include "support/MemoryTestSupport.h"

namespace {

TEST(MemAvailable, ReadsTheKernelsFigureInBytes) {
    EXPECT_EQ(ReadMemAvailable(OMBRIX_FIXTURES "/memory/meminfo_board.txt"), 655360LL * 1024);
}

TEST(MemAvailable, IsUnknownOnOldKernelsAndMissingFiles) {
    EXPECT_EQ(ReadMemAvailable(OMBRIX_FIXTURES "/memory/meminfo_old_kernel.txt"), -1);
    EXPECT_EQ(ReadMemAvailable(OMBRIX_FIXTURES "/memory/no_such_file"), -1);
    // Unknown lets the allocation decide, as before.
    PretendMemAvailable unknown(-1);
    EXPECT_TRUE(FitsInAvailableMemory(UINT64_C(1) << 40));
}

TEST(MemAvailable, TheLiveFigureIsKnownHere) {
    // Every kernel since 3.14 has the line, qemu-user shows the host's.
    EXPECT_GT(CurrentMemAvailable(), 0);
}

TEST(MemAvailable, FallbackIsTakenEarlyAndNotTriedWhenItWouldNotFitEither) {
    ScratchWorkingDirectory scratch;
    PretendMemAvailable available(3 * 1048576);
    struct Case {
        size_t request, fallback, obtained;
        bool allocated;
    };
    const Case cases[] = {
        {2 * 1048576, 1048576, 2 * 1048576, true},  // fits: no fallback
        {3 * 1048576, 1048576, 3 * 1048576, true},  // exactly fits
        {8 * 1048576, 1048576, 1048576, true},      // early fallback
        {8 * 1048576, 4 * 1048576, 8 * 1048576, false},
    };
    DepartureList departures;
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        size_t bytes = c.request;
        void* buffer = AllocateWithFallback(bytes, c.fallback, &departures);
        EXPECT_EQ(buffer != nullptr, c.allocated) << c.request;
        if (c.allocated) {
            EXPECT_EQ(bytes, c.obtained) << c.request;
        }
        std::free(buffer);
    }
    // The reduction and the refusal are departures of the run, and nothing
    // else: no line of their own on standard error.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::vector<DepartureNote> notes = departures.Take();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].detail, "a 8 MiB buffer does not fit in the 3 MiB available: 1 MiB used instead");
    EXPECT_EQ(notes[1].detail, "a 8 MiB buffer does not fit in the 3 MiB available, nor does one of 4 MiB");
    EXPECT_NE(LogText().find("Memory test: 8388608 bytes do not fit in the 3 MiB available; using 1048576 bytes"),
              std::string::npos);
    EXPECT_NE(LogText().find("Memory test: 8388608 bytes do not fit in the 3 MiB available; not running"),
              std::string::npos);
}

}  // namespace
