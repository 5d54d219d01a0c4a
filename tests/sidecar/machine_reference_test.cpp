#include <gtest/gtest.h>

#include "sidecar/EvidenceDocument.h"
#include "sidecar/EvidenceSidecar.h"

namespace {

ProbeReading Reading(ProbeMeasure measure, double value) {
    ProbeReading reading;
    reading.measure = measure;
    reading.value = value;
    return reading;
}

RunEvidence CheckedRun(int test, double value, std::vector<ProbeReading> before, std::vector<ProbeReading> after) {
    RunEvidence run;
    run.test = test;
    run.value = value;
    run.speedCheck.before = std::move(before);
    run.speedCheck.after = std::move(after);
    return run;
}

// What an evidence file says of the machine's own speed: the median of the
// processor probe around the processor tests and of the memory reads around
// the memory tests; and whether each test's runs were back to back.
TEST(MachineReference, ReadFromTheSpeedChecksOfTheRuns) {
    using M = ProbeMeasure;
    Baseline b;
    b.mTestIterations = 3;
    std::vector<RunEvidence> runs = {
        CheckedRun(CPU_TEST_INTEGER, 10, {Reading(M::ProcessorSpeed, 100)}, {Reading(M::ProcessorSpeed, 90)}),
        CheckedRun(CPU_TEST_FLOAT, 10, {}, {Reading(M::ProcessorSpeed, 120)}),
        // A memory reading beside a processor test is not the memory path's.
        CheckedRun(CPU_TEST_SORTING, 10, {Reading(M::MemoryRead, 1)}, {}),
        CheckedRun(MEMORY_TEST_WRITE, 10, {Reading(M::MemoryRead, 9000), Reading(M::MemoryLoad, 90)},
            {Reading(M::MemoryRead, 11000)}),
    };
    EvidenceSidecar read;
    std::string reason;
    ASSERT_TRUE(ParseEvidenceText(EvidenceDocument(b, runs, "").dump(), "salt", "", read, reason)) << reason;
    ASSERT_TRUE(read.reference.processorMops);
    EXPECT_DOUBLE_EQ(*read.reference.processorMops, 100);
    ASSERT_TRUE(read.reference.memoryReadMBps);
    EXPECT_DOUBLE_EQ(*read.reference.memoryReadMBps, 10000);
    EXPECT_TRUE(read.reference.backToBack);

    b.mTestIterations = 1;
    ASSERT_TRUE(ParseEvidenceText(EvidenceDocument(b, {runs[0]}, "").dump(), "salt", "", read, reason)) << reason;
    EXPECT_FALSE(read.reference.backToBack);
    EXPECT_FALSE(read.reference.memoryReadMBps);
}

}  // namespace
