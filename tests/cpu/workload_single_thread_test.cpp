/*
 * Checks how three separate rates are weighted and merged into one score, then runs the combined
 * workload and rebuilds its score from the parts in its last log line.
 */
#include <gtest/gtest.h>

#include "cpu/SingleThread.h"
#include "cpu/Workloads.h"
#include "support/WorkloadSupport.h"

namespace {

TEST(SingleThreadScore, WeighsTheThreePartsIntoOneScore) {
    SingleThreadParts parts = WeighSingleThreadParts(100, 1000000, 10485760);
    // The three parts work out as 100 * 0.56, 1000000 * 0.00034 and 10485760 / 1024 * 0.19.
    EXPECT_DOUBLE_EQ(parts.dResF, 56);
    EXPECT_DOUBLE_EQ(parts.dResS, 340);
    EXPECT_DOUBLE_EQ(parts.dResC, 1945.6);
    EXPECT_NEAR(SingleThreadScore(parts), 729.016, 0.0005);
    // Three zero rates must give a plain 0; a NaN would fail this comparison.
    EXPECT_DOUBLE_EQ(SingleThreadScore(WeighSingleThreadParts(0, 0, 0)), 0);
}

class SingleThreadRun : public WorkloadLogTest {};

// Two seconds give each part a third in whole seconds: none at all, so each
// runs its smallest unit of work.
TEST_F(SingleThreadRun, RunsFloatSortAndCompressionInOrder) {
    double score = SingleThread(2);
    std::vector<std::string> log = LoggedMessages();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_NE(log[0].find("FLOAT TEST: Time Elapsed = "), std::string::npos) << log[0];
    EXPECT_NE(log[0].find(", Operations = 12000MOps = "), std::string::npos) << log[0];
    EXPECT_EQ(log[1].rfind("SORT TEST: Time Elapsed = ", 0), 0u) << log[1];
    EXPECT_EQ(FieldAfter(log[1], "Loops = "), "1");
    EXPECT_EQ(log[2].rfind("NewCompressData: chars encoded = 8.38861e+06, ", 0), 0u) << log[2];
    EXPECT_EQ(log[3].rfind("Single Thread: ResF = ", 0), 0u) << log[3];

    // A missing label reads as 0, because strtod finds no number in FieldAfter's placeholder text,
    // so the checks below also catch a renamed field.
    SingleThreadParts logged = {NumberAfter(log[3], "ResF = "), NumberAfter(log[3], "ResS = "),
                                NumberAfter(log[3], "ResC = ")};
    EXPECT_GT(logged.dResF, 0);
    EXPECT_GT(logged.dResS, 0);
    EXPECT_GT(logged.dResC, 0);
    EXPECT_NEAR(score, SingleThreadScore(logged), score * 1e-5);
}

}  // namespace
