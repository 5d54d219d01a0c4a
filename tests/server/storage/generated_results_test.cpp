// The generator of synthetic results fills either back end with rows the
// store reads like registered ones.

#include <gtest/gtest.h>

#include <set>

#include "bench/server/GeneratedResults.h"
#include "server/storage/ResultStore.h"
#include "server/storage/StoreBackends.h"

namespace {
// Has no state of its own; the test makes its database itself.
class GeneratedResultsTest : public ::testing::TestWithParam<Backend> {};

TEST_P(GeneratedResultsTest, FillsTheStoreWithPlausibleResultsSpreadOverTheModels) {
    // Declared before the store so that it outlives it: an SQLite scratch directory must last
    // until the store has closed its file.
    FreshDatabases databases(GetParam());
    std::string connection = databases.New();
    ASSERT_FALSE(connection.empty());
    std::string error;
    ASSERT_TRUE(FillWithGeneratedResults(connection, 1000, 7, error)) << error;
    // A second fill adds to the first: the hashes stay unique.
    ASSERT_TRUE(FillWithGeneratedResults(connection, 500, 7, error)) << error;

    std::unique_ptr<ResultStore> store = OpenResultStore(connection, error);
    ASSERT_TRUE(store) << error;
    int64_t count = 0;
    ASSERT_TRUE(store->Count({}, count, error)) << error;
    EXPECT_EQ(count, 1500);

    std::vector<ProcessorSummary> processors;
    ASSERT_TRUE(store->Processors(processors, error)) << error;
    EXPECT_EQ(processors.size(), 7u);
    // The models' counts must add up to all 1500 results, so that no generated row is missing from
    // the list or counted under two models.
    int64_t listed = 0;
    for (const ProcessorSummary& p : processors) {
        listed += p.resultCount;
        EXPECT_GT(p.medianCpuTresk, 0) << p.processorModel;
    }
    EXPECT_EQ(listed, 1500);

    std::vector<ResultRecord> latest;
    // The checks row by row cover the newest 200 results, not all 1500.
    ASSERT_TRUE(store->Latest({}, 0, 200, latest, error)) << error;
    ASSERT_EQ(latest.size(), 200u);
    std::set<std::string> hashes;
    std::set<std::string> systems;
    for (const ResultRecord& r : latest) {
        hashes.insert(r.contentHash);
        systems.insert(r.results.machine.os);
        EXPECT_EQ(r.contentHash.size(), 64u);
        // The range is what fits the five salt digits of a display id.
        EXPECT_GE(r.filenameSalt, 0);
        EXPECT_LE(r.filenameSalt, 99999);
        // Time stamps are decimal numbers of year, month, day, hour, minute and second, so
        // comparing them as integers compares the times; these bounds are the whole of 2026.
        EXPECT_GE(r.results.timeStamp, 20260101000000u);
        EXPECT_LE(r.results.timeStamp, 20261231235959u);
        EXPECT_NE(r.results.machine.processor.find(r.processorModel), std::string::npos);
        for (double figure : r.results.testResults) EXPECT_GT(figure, 0);
        EXPECT_GT(r.results.cpuTresk, 0);
        EXPECT_GT(r.results.memTresk, 0);
    }
    EXPECT_EQ(hashes.size(), latest.size());
    EXPECT_GT(systems.size(), 1u);

    ProcessorMedians medians;
    ASSERT_TRUE(store->Medians(processors[0].processorModel, ResultScope::All, medians, error)) << error;
    // Medians leaves implausible results out, so equal counts mean that none of the model's
    // generated results was marked.
    EXPECT_EQ(medians.resultCount, processors[0].resultCount);
    Histogram cpu, mem;
    ASSERT_TRUE(store->Distribution(processors[0].processorModel, ResultScope::All, 10, cpu, mem, error)) << error;
    EXPECT_LT(cpu.low, cpu.high);

    // About six in ten clean, three in ten disturbed, one in ten without evidence.
    ModelVerdicts verdicts;
    ASSERT_TRUE(store->Verdicts(processors[0].processorModel, verdicts, error)) << error;
    // With 1500 results over 7 models this is around 214, so about 128 clean ones are expected,
    // give or take 11.
    int64_t ofModel = processors[0].resultCount;
    EXPECT_NEAR(verdicts.clean, ofModel * 0.6, ofModel * 0.05);
    EXPECT_NEAR(verdicts.withEvidence, ofModel * 0.9, ofModel * 0.05);
    ASSERT_EQ(verdicts.verdicts.size(), 3u);
    // The list names the verdicts other than clean, and "noisy" is expected second of the three.
    EXPECT_NEAR(verdicts.verdicts[1].results, ofModel * 0.2, ofModel * 0.05);  // noisy
    ProcessorMedians clean;
    ASSERT_TRUE(store->Medians(processors[0].processorModel, ResultScope::Clean, clean, error)) << error;
    EXPECT_EQ(clean.resultCount, verdicts.clean);
    // The medians over all results include the three in ten disturbed ones, which pull them below
    // the clean medians.
    EXPECT_GT(clean.cpuTresk, medians.cpuTresk) << "the disturbed results score lower";
}

// Runs the test once for each back end and puts the back end's name into the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, GeneratedResultsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);
}  // namespace
