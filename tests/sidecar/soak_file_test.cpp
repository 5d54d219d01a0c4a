// The soak file: written under a new name, signed, read back whole, and
// told apart from an edited, unsigned or foreign file by --verify and by
// the reader --report uses.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <sstream>

#include "sidecar/EvidenceSidecar.h"
#include "sidecar/SoakFile.h"
#include "support/DescribedBoard.h"
#include "support/SavedResults.h"
#include "support/ScratchDirectory.h"

namespace {

SoakRecord ThrottledBoard() {
    SoakRecord record;
    record.settings = {CPU_TEST_SIMD, "Extended Instructions (NEON)", "Million Matrices/s", 2, 6, 4, "0-3"};
    record.startedUnixSeconds = 1797584400.25;  // 2026-12-18 09:00:00 UTC
    record.kindsLine = "4× Cortex-A72 1500 MHz";
    record.kinds = {{"Cortex-A72 1500 MHz", {0, 1, 2, 3}}};
    record.policies = {{"policy0", {0, 1, 2, 3}, 600, 1500, "ondemand"}};
    record.zones = {{"thermal_zone0", "cpu-thermal", 80}};
    record.coolingDevices = {{"cooling_device0", "cpufreq-cpu0", 4}};
    record.throttleSource = "/sys/devices/platform/soc/soc:firmware/get_throttled";
    record.clockSource = "scaling_cur_freq";
    record.plannedSeconds = 120;
    record.endedSeconds = 121.5;
    record.samplerCpuSeconds = 0.04;
    for (int t = 0; t <= 121; t++) {
        SoakSample sample;
        sample.seconds = t;
        bool hot = t >= 60;
        sample.policyMHz = {hot ? 1000.0 : 1500.0};
        sample.zoneCelsius = {hot ? 81.5 : 60 + t / 3.0};
        sample.coolingStates = {hot ? 3 : 0};
        sample.timeInState = {{{hot ? 1000.0 : 1500.0, 1.0}}};
        sample.throttleBits = hot ? 0x20004u : 0u;
        if (t > 0) {
            sample.ownPercent = 99.5;
            sample.otherPercent = 0.5;
            sample.stealPercent = 0;
        }
        record.samples.push_back(sample);
    }
    for (int run = 0; run < 15; run++) {
        double start = 1 + 8 * run;
        record.runs.push_back({run + 1, start, start + 6, start + 6 <= 60 ? 1500.0 : start < 60 ? 1250.0 : 1000.0,
                               {"clean"}});
    }
    return record;
}

class SoakFiles : public testing::Test {
protected:
    void SetUp() override {
        mRecord = ThrottledBoard();
        mSummary = SummarizeSoak(mRecord);
        std::string error;
        ASSERT_TRUE(WriteSoakFile(mDir.Path(), DescribedBoardAndSystem(), mRecord, mSummary, mPath, error)) << error;
    }

    std::pair<int, std::string> Verify(const std::string& path) {
        std::ostringstream out, err;
        int status = VerifySoakFile(path, out, err);
        return {status, out.str() + err.str()};
    }

    ScratchDirectory mDir;
    SoakRecord mRecord;
    SoakSummary mSummary;
    std::string mPath;
};

TEST_F(SoakFiles, WrittenUnderANewNameAndReadBackWhole) {
    EXPECT_EQ(mPath, mDir.File("SOAK_20261218090000.json"));
    std::string again;
    std::string error;
    ASSERT_TRUE(WriteSoakFile(mDir.Path(), DescribedBoardAndSystem(), mRecord, mSummary, again, error));
    EXPECT_EQ(again, mDir.File("SOAK_20261218090000-2.json")) << "never over an earlier one";

    SoakFile file;
    ASSERT_EQ(ReadSoakFile(mPath, file, error), SoakFileOutcome::Read) << error;
    EXPECT_EQ(file.signature, EvidenceSignature::Signed);
    EXPECT_EQ(file.processor, "Cortex-A9");
    EXPECT_EQ(file.model, "Board: with colon");
    const SoakRecord& back = file.record;
    EXPECT_EQ(back.settings.testName, mRecord.settings.testName);
    EXPECT_EQ(back.settings.cpus, "0-3");
    EXPECT_EQ(back.settings.minutes, 2);
    EXPECT_EQ(back.kindsLine, mRecord.kindsLine);
    EXPECT_EQ(back.kinds[0].cpus, mRecord.kinds[0].cpus);
    EXPECT_EQ(back.policies[0].minimumMHz, 600);
    EXPECT_EQ(back.zones[0].tripCelsius, 80);
    EXPECT_EQ(back.coolingDevices[0].maximumState, 4);
    EXPECT_EQ(back.throttleSource, mRecord.throttleSource);
    ASSERT_EQ(back.samples.size(), mRecord.samples.size());
    ASSERT_EQ(back.runs.size(), mRecord.runs.size());
    const SoakSample& hot = back.samples[70];
    EXPECT_EQ(hot.policyMHz[0], 1000);
    EXPECT_EQ(hot.zoneCelsius[0], 81.5);
    EXPECT_EQ(hot.coolingStates[0], 3);
    EXPECT_EQ(hot.throttleBits, 0x20004u);
    EXPECT_EQ(hot.timeInState[0][0], std::make_pair(1000.0, 1.0));
    EXPECT_EQ(hot.ownPercent, 99.5);
    EXPECT_FALSE(back.samples[0].ownPercent);
    EXPECT_EQ(back.runs[14].value, 1000);
    EXPECT_EQ(back.runs[14].verdicts, std::vector<std::string>{"clean"});
    // The summary made of what was read is the one made of what was written.
    SoakSummary summary = SummarizeSoak(back);
    EXPECT_EQ(summary.verdict, mSummary.verdict);
    EXPECT_EQ(summary.verdict,
              "throttled after 1 min: sustained 67% of burst, clock 1500 → 1000 MHz at 82 °C (firmware: frequency capped)");
}

TEST_F(SoakFiles, TheSummaryAsJsonHasTheKeysScriptsRead) {
    nlohmann::json summary = SoakSummaryJson(mSummary, mRecord);
    EXPECT_EQ(summary["burst"], 1500);
    EXPECT_EQ(summary["sustained"], 1000);
    EXPECT_NEAR(summary["sustained_share"].get<double>(), 2.0 / 3, 1e-12);
    EXPECT_EQ(summary["slowdown_began_seconds"], 60);
    EXPECT_EQ(summary["cause"], "firmware: frequency capped");
    EXPECT_EQ(summary["cause_kind"], "firmware");
    EXPECT_EQ(summary["lowest_clock"][0]["mhz"], 1000);

    SoakRecord steady = mRecord;
    for (SoakRun& run : steady.runs) run.value = 1500;
    summary = SoakSummaryJson(SummarizeSoak(steady), steady);
    EXPECT_TRUE(summary["slowdown_began_seconds"].is_null());
    EXPECT_TRUE(summary["cause"].is_null());
    EXPECT_EQ(summary["sustained_share"], 1.0);
}

struct ChangedCase {
    const char* what;
    std::function<std::string(std::string)> change;
    SoakFileOutcome outcome;
    int verifyStatus;
    const char* said;  // part of what --verify says
};

TEST_F(SoakFiles, VerifyTellsAnEditedOrForeignFile) {
    const ChangedCase cases[] = {
        {"as written", [](std::string text) { return text; }, SoakFileOutcome::Read, 0, "soak file checksum OK\n"},
        {"a figure edited",
         [](std::string text) {
             size_t at = text.find("\"value\": 1000");
             return text.replace(at, 13, "\"value\": 1400");
         },
         SoakFileOutcome::Read, 1, "soak file checksum MISMATCH\n"},
        {"the checksum line cut", [](std::string text) { return text.substr(0, text.rfind("\nChecksum: ")); },
         SoakFileOutcome::Read, 1, "soak file unsigned\n"},
        {"another version",
         [](std::string text) {
             return text.replace(text.find("\"soak_schema_version\": 1"), 24, "\"soak_schema_version\": 2");
         },
         SoakFileOutcome::Malformed, 2, "is a soak file of another version"},
        {"runs out of order",
         [](std::string text) {
             size_t at = text.find("\"start_seconds\": 9.0");
             return text.replace(at, 20, "\"start_seconds\": 0.5");
         },
         SoakFileOutcome::Malformed, 2, "has runs or samples out of time order"},
        {"a JSON file of something else", [](std::string) { return std::string("{\"tests\": []}"); },
         SoakFileOutcome::NotSoak, 2, "is not a soak file"},
        {"not JSON", [](std::string) { return std::string("BaselineInfo:\n  TimeStamp: 1\n"); },
         SoakFileOutcome::NotSoak, 2, "is not a soak file"},
    };
    for (const ChangedCase& c : cases) {
        std::string path = mDir.File("changed.json");
        WriteFileText(path, c.change(ReadFileText(mPath)));
        SoakFile file;
        std::string error;
        EXPECT_EQ(ReadSoakFile(path, file, error), c.outcome) << c.what << ": " << error;
        auto [status, said] = Verify(path);
        EXPECT_EQ(status, c.verifyStatus) << c.what;
        EXPECT_NE(said.find(c.said), std::string::npos) << c.what << ": " << said;
    }
    SoakFile file;
    std::string error;
    EXPECT_EQ(ReadSoakFile(mDir.Path(), file, error), SoakFileOutcome::Unreadable);
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
    EXPECT_EQ(ReadSoakFile(mDir.File("missing.json"), file, error), SoakFileOutcome::Unreadable);
}

// --verify takes a soak file as one, and anything else as before.
TEST_F(SoakFiles, VerifyOfAResultsPathHandsSoakFilesToTheirCheck) {
    std::ostringstream out, err;
    EXPECT_EQ(VerifyResultsAndEvidence(mPath, out, err), 0);
    EXPECT_EQ(out.str(), "soak file checksum OK\n");
    Baseline b = ScaledRecord(1.0);
    SaveRecord(b, mDir.File("a.ox"));
    out.str("");
    EXPECT_EQ(VerifyResultsAndEvidence(mDir.File("a.ox"), out, err), 0);
    EXPECT_EQ(out.str(), "checksum OK\n");
}

}  // namespace
