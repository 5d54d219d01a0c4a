/*
 * Fills an area with fixed-size text records, sorts a copy of it once and compares both areas with
 * known contents. The suite's set-up does the fill and the sort, and the tests of that fixture
 * just read the shared results, so their order does not matter. The rate formula and the logged
 * workload are checked apart from that data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "cpu/Sorting.h"
#include "cpu/TestData.h"
#include "cpu/Workloads.h"
#include "support/WorkloadSupport.h"

namespace {

// The string is read up to its terminating zero, so the record must contain one.
std::string Record(const char* area, int i) { return std::string(area + i * SORT_RECORD_SIZE); }

// One sort is shared by the checks below: it is the slow part.
class Sorting : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        mOriginal.reset(new char[SORT_AREA_SIZE]);
        mSorted.reset(new char[SORT_AREA_SIZE]);
        FillSortRecords(mOriginal.get());
        mLoops = RunSortLoop(mOriginal.get(), mSorted.get(), 0).i64NumLoops;
    }
    static void TearDownTestSuite() {
        mOriginal.reset();
        mSorted.reset();
    }
    static std::unique_ptr<char[]> mOriginal;
    static std::unique_ptr<char[]> mSorted;
    static INT64 mLoops;
};
std::unique_ptr<char[]> Sorting::mOriginal;
std::unique_ptr<char[]> Sorting::mSorted;
INT64 Sorting::mLoops;

TEST_F(Sorting, RecordsAreTheKnownStringsOfABAndC) {
    EXPECT_EQ(Record(mOriginal.get(), 0), "AABBBACAACAABBACABACBCBA");
    EXPECT_EQ(Record(mOriginal.get(), 1), "CACABACCBCCCCBCABBABCACB");
    EXPECT_EQ(Record(mOriginal.get(), 2), "BABBBBCCCBCACCBBABCACCCA");
    for (int i = 0; i < SORT_RECORD_COUNT; ++i) {
        const char* record = mOriginal.get() + i * SORT_RECORD_SIZE;
        // strspn stops at the first character outside A, B and C, so a string that ends early
        // fails here too.
        ASSERT_EQ(std::strspn(record, "ABC"), size_t(SORT_STRING_LENGTH)) << i;
        ASSERT_EQ(record[SORT_STRING_LENGTH], 0) << i;
    }
}

// With no time to run, exactly one sort runs.
TEST_F(Sorting, OnePassSortsACopyGreatestFirstLeavingTheOriginal) {
    EXPECT_EQ(mLoops, 1);
    EXPECT_EQ(Record(mSorted.get(), 0), "CCCCCCCCCCCCBBABBABAACAA");
    EXPECT_EQ(Record(mSorted.get(), SORT_RECORD_COUNT - 1), "AAAAAAAAAAAABBCACACABABB");
    // Strictly descending: sorted, and every record distinct.
    for (int i = 1; i < SORT_RECORD_COUNT; ++i) {
        const char* previous = mSorted.get() + (i - 1) * SORT_RECORD_SIZE;
        // compare returns -1 when its first argument is the greater; two equal records would give
        // 0 and fail.
        ASSERT_EQ(compare(previous, previous + SORT_RECORD_SIZE), -1) << i;
    }
    std::unique_ptr<char[]> fresh(new char[SORT_AREA_SIZE]);
    FillSortRecords(fresh.get());
    // The comparison covers the whole area, and new char[] leaves memory uninitialised, so the
    // fill has to set each byte of it.
    EXPECT_EQ(std::memcmp(fresh.get(), mOriginal.get(), SORT_AREA_SIZE), 0);
}

// 6 sorts of 500000 strings are 3000000 strings in 3 seconds.
TEST(SortingRate, IsStringsPerSecond) { EXPECT_DOUBLE_EQ(SortRate(6, 3.0), 1000000.0); }

class SortingRun : public WorkloadLogTest {};

TEST_F(SortingRun, ZeroDurationRunsOneSort) {
    double rate = SortStrings(0);
    std::vector<std::string> log = LoggedMessages();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("SORT TEST: Time Elapsed = ", 0), 0u) << log[0];
    EXPECT_EQ(FieldAfter(log[0], "Loops = "), "1") << log[0];
    double elapsed = NumberAfter(log[0], "Time Elapsed = ");
    ASSERT_GT(elapsed, 0);
    EXPECT_NEAR(rate, 500000 / elapsed, rate * 1e-5);
}

}  // namespace
