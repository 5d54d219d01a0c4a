// The assembly kernels make exactly the accesses they are asked for: a
// guard page right after the buffer turns any access past the last word
// into a crash.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "memory/MemoryKernels.h"

namespace {

class GuardedPage : public ::testing::Test {
protected:
    void SetUp() override {
        mPageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* map = mmap(nullptr, 2 * mPageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(map, MAP_FAILED);
        mBase = static_cast<unsigned char*>(map);
        ASSERT_EQ(mprotect(mBase + mPageSize, mPageSize, PROT_NONE), 0);
        std::memset(mBase, 0xEE, mPageSize);
    }
    void TearDown() override { munmap(mBase, 2 * mPageSize); }

    uint32_t* Words() { return reinterpret_cast<uint32_t*>(mBase); }
    size_t WordsInPage() const { return mPageSize / 4; }
    // The last `count` words before the guard page.
    uint32_t* LastWords(size_t count) { return Words() + WordsInPage() - count; }

    size_t mPageSize = 0;
    unsigned char* mBase = nullptr;
};

TEST_F(GuardedPage, WriteStoresTheValueInExactlyCountWords) {
    for (size_t count : {size_t{1}, size_t{2}, size_t{37}}) {
        std::memset(mBase, 0xEE, mPageSize);
        uint32_t* first = LastWords(count + 1) + 1;  // one untouched word before
        tests_memASM_write_block(first, count, 0xA5A50000u + static_cast<uint32_t>(count));
        EXPECT_EQ(first[-1], 0xEEEEEEEEu) << "count " << count;
        for (size_t i = 0; i < count; i++) EXPECT_EQ(first[i], 0xA5A50000u + count) << "word " << i;
    }
}

TEST_F(GuardedPage, WriteFillsAWholePageUpToTheGuard) {
    tests_memASM_write_block(Words(), WordsInPage(), 7u);
    for (size_t i = 0; i < WordsInPage(); i++) ASSERT_EQ(Words()[i], 7u) << "word " << i;
}

TEST_F(GuardedPage, ReadStopsAtTheLastWordAndChangesNothing) {
    tests_memASM_read_block(LastWords(1), 1);
    tests_memASM_read_block(Words(), WordsInPage());
    for (size_t i = 0; i < WordsInPage(); i++) ASSERT_EQ(Words()[i], 0xEEEEEEEEu);
}

// Links of one pointer each; the chain a -> b -> c -> a.
TEST(MemoryLatencyKernel, FollowsExactlyCountLinksAndReturnsWhereItArrived) {
    void* links[3];
    links[0] = &links[1];
    links[1] = &links[2];
    links[2] = &links[0];
    EXPECT_EQ(tests_memASM_latency(&links[0], 1), &links[1]);
    EXPECT_EQ(tests_memASM_latency(&links[0], 2), &links[2]);
    EXPECT_EQ(tests_memASM_latency(&links[0], 3), &links[0]);
    EXPECT_EQ(tests_memASM_latency(&links[1], 3001), &links[2]);
}

TEST_F(GuardedPage, LatencyReadsOnlyTheLinksItFollows) {
    // The last link points into the guard page: following it once more
    // would fault.
    void** links = reinterpret_cast<void**>(mBase + mPageSize) - 2;
    links[0] = &links[1];
    links[1] = mBase + mPageSize;
    EXPECT_EQ(tests_memASM_latency(&links[0], 1), &links[1]);
    EXPECT_EQ(tests_memASM_latency(&links[0], 2), mBase + mPageSize);
}

}  // namespace
