/*
 * Pins down the state a new Baseline starts in, when its results count as complete, and how
 * GenerateBaseline limits the processor count that the system reports.
 */
#include "results/Baseline.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>


namespace {

TEST(Baseline, StartsWithDefaults) {
    Baseline b;
    for (double r : b.mTestResults) EXPECT_EQ(r, 0.0);
    for (double r : b.mCpuSubResultsSIMD) EXPECT_EQ(r, 0.0);
    for (double r : b.mCpuSubResultsEncryption) EXPECT_EQ(r, 0.0);
    EXPECT_EQ(b.mCpuTresk, 0.0);
    EXPECT_EQ(b.mMemTresk, 0.0);
    EXPECT_EQ(b.mNumTestProcesses, 1);
    EXPECT_EQ(b.mNumCores, 1);
    EXPECT_EQ(b.mNumSockets, 1);
    EXPECT_EQ(b.mNumLogicals, 1);
    EXPECT_EQ(b.mTestDuration, 6);
    EXPECT_EQ(b.mTestIterations, 1);
    EXPECT_EQ(b.mMajorVersion, 10);
    EXPECT_EQ(b.mMinorVersion, 1);
    EXPECT_EQ(b.mBuild, 1004);
    EXPECT_TRUE(b.mProcessor.empty());
    EXPECT_TRUE(b.mSpecialBuildName.empty());
    EXPECT_FALSE(b.mResultsUploaded);
    EXPECT_FALSE(b.mIsTranslated);
    EXPECT_EQ(b.mTimeStamp, 0u);
    EXPECT_EQ(b.DBId, 0);
    EXPECT_EQ(b.filenameSalt, 0);
}

TEST(Baseline, ResultsCompleteNeedsAllSixteenPositive) {
    Baseline b;
    // Leaves the last seven at their default of 0, which does not count as done.
    for (int i = 0; i < 9; i++) b.mTestResults[i] = 1;
    EXPECT_FALSE(b.ResultsComplete());
    for (int i = 9; i < 16; i++) b.mTestResults[i] = 1;
    EXPECT_TRUE(b.ResultsComplete());
    b.mTestResults[15] = -1;
    EXPECT_FALSE(b.ResultsComplete());
    // NaN compares false with every number, so it passes only while the check looks for values of
    // 0 or less; asking for values above 0 would refuse it.
    b.mTestResults[15] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(b.ResultsComplete());
}

unsigned reportedLogicals = 0;
unsigned ReportedLogicals() { return reportedLogicals; }

// The system may report 0 (unknown) or more processors than the table has rows.
TEST(Baseline, GenerateBaselineKeepsProcessCountWithinTable) {
    StandInFor<unsigned()> logicals(LogicalProcessorsSeam(), ReportedLogicals);
    struct Case {
        unsigned reported;
        int used;
    };
    // The last case is the largest 32-bit unsigned value: turned into an int before the limit is
    // applied, it would be -1 and miss the upper bound.
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{6, 6}, Case{256, 256}, Case{300, 256}, Case{4294967295u, 256}}) {
        reportedLogicals = c.reported;
        Baseline b;
        b.GenerateBaseline();
        EXPECT_EQ(b.mNumLogicals, c.used) << c.reported;
        EXPECT_EQ(b.mNumTestProcesses, c.used) << c.reported;
        EXPECT_GT(b.mTimeStamp, 0u);
    }
}


}  // namespace
