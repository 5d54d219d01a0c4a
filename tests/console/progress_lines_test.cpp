#include <gtest/gtest.h>

#include "console/ProgressLines.h"

namespace {

TEST(ProgressOfSequence, PositionAndRunsFromTheTestStates) {
    RunSession session;
    // All sixteen queued; four done, the fifth (sorting) in its second of three runs.
    for (int test = 0; test < NUM_TESTS; test++) session.TestStatus[test] = test < 3 ? TEST_COMPLETE : TEST_QUEUED;
    session.TestStatus[CPU_TEST_SORTING] = TEST_RUNNING;
    session.TestIteration = 2;
    SequenceProgress progress = CurrentProgress(session, CPU_TEST_SORTING, 3, 3);
    EXPECT_EQ(progress.position, 4);
    EXPECT_EQ(progress.tests, 16);
    EXPECT_EQ(progress.runsDone, 3 * 3 + 1);
    EXPECT_EQ(progress.runsTotal, 48);
    double done = 3 * (NominalRunSeconds(0, 3) + NominalRunSeconds(1, 3) + NominalRunSeconds(2, 3)) +
                  NominalRunSeconds(CPU_TEST_SORTING, 3);
    EXPECT_DOUBLE_EQ(progress.nominalDone, done);
    double all = 0;
    for (int test = 0; test < NUM_TESTS; test++) all += 3 * NominalRunSeconds(test, 3);
    EXPECT_DOUBLE_EQ(progress.nominalLeft, all - done);

    // The memory group alone: its tests only.
    session.Reset();
    for (int test = MEMORY_TEST_DATABASE; test < NUM_TESTS; test++) session.TestStatus[test] = TEST_QUEUED;
    session.TestStatus[MEMORY_TEST_DATABASE] = TEST_RUNNING;
    progress = CurrentProgress(session, MEMORY_TEST_DATABASE, 1, 3);
    EXPECT_EQ(progress.position, 1);
    EXPECT_EQ(progress.tests, 7);
    EXPECT_EQ(progress.runsDone, 0);
}

// The memory tests' set-up and several timed spans cost far more than the
// duration: a run of latency more than six processor tests.
TEST(ProgressEstimate, EachTestCountsItsSpansAndSetUp) {
    EXPECT_DOUBLE_EQ(NominalRunSeconds(CPU_TEST_INTEGER, 3), 4.1);
    EXPECT_GT(NominalRunSeconds(MEMORY_TEST_LATENCY, 3), 6 * NominalRunSeconds(CPU_TEST_INTEGER, 3));
    EXPECT_GT(NominalRunSeconds(MEMORY_TEST_LATENCY, 6), NominalRunSeconds(MEMORY_TEST_LATENCY, 3));
}

TEST(ProgressEstimate, NominalFirstThenThePaceSoFar) {
    SequenceProgress start{1, 16, 0, 16, 0, 136};
    EXPECT_DOUBLE_EQ(EstimatedSecondsLeft(start, 0), 136);
    // Twice as slow as the table so far: the rest too.
    SequenceProgress fifth{5, 16, 4, 16, 20, 116};
    EXPECT_DOUBLE_EQ(EstimatedSecondsLeft(fifth, 40.0), 232);
}

TEST(ProgressEstimate, LineAsShown) {
    SequenceProgress fifth{5, 16, 4, 16};
    EXPECT_EQ(ProgressLine(fifth, CPU_TEST_SORTING, 1, 1, 62.4), "[ 5/16] Sorting (1/1) ... about 62 s left");
    EXPECT_EQ(TimeLeftText(99.4), "about 99 s left");
    EXPECT_EQ(TimeLeftText(100), "about 2 min left");
    EXPECT_EQ(TimeLeftText(3600), "about 60 min left");
}

}  // namespace
