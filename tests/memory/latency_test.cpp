/*
 * Checks the chain of pointers whose walk measures memory latency. The chain is shuffled inside
 * consecutive windows of an array and closed into a ring; it is followed link by link here and
 * also by the assembly walker. The other tests cover the conversion to nanoseconds per link and
 * the choice of a buffer that fits. A duration of zero keeps a timed walk to one turn.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "memory/MemoryKernels.h"
#include "memory/MemoryWorkloads.h"
#include "support/MemoryTestSupport.h"
#include "evidence/Departures.h"
#include "workers/RunContext.h"

namespace {

// The links are addresses inside the vector's own storage. Returning the local vector moves or
// elides it, which keeps that storage; a copy would have links that point into the original.
std::vector<LinkedListItem> Chain(int itemCount, int rangeSize) {
    std::vector<LinkedListItem> items(itemCount);
    BuildLatencyChain(items.data(), itemCount, rangeSize);
    return items;
}

// Walks the chain from the first item of the visiting order and checks that
// it runs through the windows one after the other, each completely before
// the next, and comes back to where it started.
void ExpectWindowedCycle(int itemCount, int rangeSize) {
    std::vector<LinkedListItem> items = Chain(itemCount, rangeSize);
    const LinkedListItem* first = &items[items[0].OrderInd];
    const LinkedListItem* item = first;
    std::set<const LinkedListItem*> visitedInWindow;
    for (int step = 0; step < itemCount; step++) {
        // With windows of 256, steps 0 to 255 must stay among items 0 to 255, and step 256 must
        // enter the next window.
        int window = step / rangeSize;
        long index = item - items.data();
        ASSERT_EQ(index / rangeSize, window) << "step " << step << " left its window early";
        // The index check already keeps steps out of earlier windows, so repeats need only be
        // looked for within the current one. As many distinct items as the window has steps means
        // that it was visited whole.
        if (step % rangeSize == 0) visitedInWindow.clear();
        ASSERT_TRUE(visitedInWindow.insert(item).second) << "step " << step << " revisits an item";
        item = item->NextPtr;
    }
    EXPECT_EQ(item, first);
}

TEST(LatencyChain, VisitsEachWindowWhollyBeforeTheNextAndCloses) {
    struct Case {
        int itemCount, rangeSize;
    };
    // 16 KiB and 64 KiB windows; a last window cut short; one window.
    const Case cases[] = {{4096, 256}, {4096, 1024}, {1000, 256}, {300, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.itemCount << " items, windows of " << c.rangeSize);
        ExpectWindowedCycle(c.itemCount, c.rangeSize);
    }
}

TEST(LatencyChain, FollowingEveryLinkFromTheFirstItemReturnsToIt) {
    std::vector<LinkedListItem> items = Chain(2048, 256);
    // The walk may start anywhere: in one ring of 2048 items, 2048 links lead from any item back
    // to itself, and 2047 stop one short.
    EXPECT_EQ(tests_memASM_latency(items.data(), items.size()), items.data());
    EXPECT_NE(tests_memASM_latency(items.data(), items.size() - 1), items.data());
}

TEST(LatencyChain, IsShuffledTheSameWayEveryTime) {
    std::vector<LinkedListItem> a = Chain(1024, 256);
    std::vector<LinkedListItem> b = Chain(1024, 256);
    int inPlace = 0;
    for (int i = 0; i < 1024; i++) {
        EXPECT_EQ(a[i].OrderInd, b[i].OrderInd);
        if (a[i].OrderInd == static_cast<size_t>(i)) inPlace++;
    }
    // A random order leaves about one item per window in place, so about 4 of the 1024 here; the
    // limit of 32 leaves ample room for chance.
    EXPECT_LT(inPlace, 32) << "the windows are hardly shuffled";
}

TEST(Latency, NanosecondsPerLinkUseTheSinglePrecisionNanosecond) {
    EXPECT_NEAR(LatencyNanoseconds(0.5, 1, 8388608), 59.6, 0.05);
    // The divisor is 1e-9 rounded to single precision, so results come out very slightly higher
    // than with the exact value.
    EXPECT_DOUBLE_EQ(LatencyNanoseconds(0.5, 1, 8388608), 0.5 / 8388608.0 / 9.999999717180685e-10);
    EXPECT_DOUBLE_EQ(LatencyNanoseconds(3.0, 3, 1000), 1.0 / 1000 / 9.999999717180685e-10);
}

TEST(Latency, ARunPastItsDeadlineStillWalksTheWholeChainOnce) {
    ScratchWorkingDirectory scratch;
    std::vector<LinkedListItem> items = Chain(4096, 256);
    EXPECT_GT(TimeLatencyChain(items.data(), 4096, 0), 0.0);
    EXPECT_NE(LogText().find("Memory latency: 1 turns of 4096 links"), std::string::npos) << LogText();
}

// When the 512 MiB buffer would not fit, the 128 MiB one is walked in the
// window asked for, and the run is marked as done on a smaller buffer.
TEST(Latency, TheSmallerBufferKeepsEveryWindow) {
    ScratchWorkingDirectory scratch;
    DepartureList departures;
    PretendMemAvailable available(200 * 1048576LL);
    // Each pair is a window in KiB and in links. An item takes 64 bytes: 16 KiB are 256 links, and
    // the 128 MiB buffer holds 2097152.
    const int windows[][2] = {{16, 256}, {64, 1024}, {8192, 131072}};
    for (const auto& window : windows) {
        EXPECT_GT(test_mem_latency(0, window[0], &departures), 0.0) << window[0];
        std::string expected =
            "Memory latency: chain of 2097152 links in windows of " + std::to_string(window[1]) + " links";
        EXPECT_NE(LogText().find(expected), std::string::npos) << LogText();
        std::vector<DepartureNote> notes = departures.Take();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].kind, Departure::SmallerBuffer);
        EXPECT_NE(notes[0].detail.find("128 MiB used instead"), std::string::npos) << notes[0].detail;
    }
}

TEST(Latency, NoBufferThatFitsGivesZero) {
    ScratchWorkingDirectory scratch;
    PretendMemAvailable available(64 * 1048576);
    EXPECT_EQ(test_mem_latency(0, 16), 0.0);
    EXPECT_NE(LogText().find("Memory test: 536870912 bytes do not fit in the 64 MiB available; not running"),
              std::string::npos);
}

}  // namespace
