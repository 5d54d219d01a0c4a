#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "cpu/Sorting.h"
#include "cpu/TestData.h"
#include "cpu/Workloads.h"
#include "support/WorkloadSupport.h"

namespace {

std::string Record(const char* area, int i) { return std::string(area + i * SORT_RECORD_SIZE); }

// One sort is shared by the checks below: it is the slow part.
class Sorting : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        original_.reset(new char[SORT_AREA_SIZE]);
        sorted_.reset(new char[SORT_AREA_SIZE]);
        FillSortRecords(original_.get());
        loops_ = RunSortLoop(original_.get(), sorted_.get(), 0).i64NumLoops;
    }
    static void TearDownTestSuite() {
        original_.reset();
        sorted_.reset();
    }
    static std::unique_ptr<char[]> original_;
    static std::unique_ptr<char[]> sorted_;
    static INT64 loops_;
};
std::unique_ptr<char[]> Sorting::original_;
std::unique_ptr<char[]> Sorting::sorted_;
INT64 Sorting::loops_;

TEST_F(Sorting, RecordsAreTheKnownStringsOfABAndC) {
    EXPECT_EQ(Record(original_.get(), 0), "AABBBACAACAABBACABACBCBA");
    EXPECT_EQ(Record(original_.get(), 1), "CACABACCBCCCCBCABBABCACB");
    EXPECT_EQ(Record(original_.get(), 2), "BABBBBCCCBCACCBBABCACCCA");
    for (int i = 0; i < SORT_RECORD_COUNT; ++i) {
        const char* record = original_.get() + i * SORT_RECORD_SIZE;
        ASSERT_EQ(std::strspn(record, "ABC"), size_t(SORT_STRING_LENGTH)) << i;
        ASSERT_EQ(record[SORT_STRING_LENGTH], 0) << i;
    }
}

// With no time to run, exactly one sort runs.
TEST_F(Sorting, OnePassSortsACopyGreatestFirstLeavingTheOriginal) {
    EXPECT_EQ(loops_, 1);
    EXPECT_EQ(Record(sorted_.get(), 0), "CCCCCCCCCCCCBBABBABAACAA");
    EXPECT_EQ(Record(sorted_.get(), SORT_RECORD_COUNT - 1), "AAAAAAAAAAAABBCACACABABB");
    // Strictly descending: sorted, and every record distinct.
    for (int i = 1; i < SORT_RECORD_COUNT; ++i) {
        const char* previous = sorted_.get() + (i - 1) * SORT_RECORD_SIZE;
        ASSERT_EQ(compare(previous, previous + SORT_RECORD_SIZE), -1) << i;
    }
    std::unique_ptr<char[]> fresh(new char[SORT_AREA_SIZE]);
    FillSortRecords(fresh.get());
    EXPECT_EQ(std::memcmp(fresh.get(), original_.get(), SORT_AREA_SIZE), 0);
}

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
