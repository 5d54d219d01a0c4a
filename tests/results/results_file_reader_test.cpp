#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "results/ResultsFileReader.h"
#include "results/TestCatalog.h"
#include "support/SavedResults.h"
#include "support/ScratchDirectory.h"

namespace {

class ReadResults : public testing::Test {
protected:
    void SetUp() override {
        record = ScaledRecord(1.0);
        record.mTestResults[CPU_TEST_SORTING] = std::numeric_limits<double>::quiet_NaN();
        record.mTestResults[CPU_TEST_PRIME] = 0.1;
        SaveRecord(record, Path());
        contents = ReadFileText(Path());
    }
    std::string Path() const { return dir.File("results.ox"); }

    ScratchDirectory dir;
    Baseline record;
    std::string contents;
};

TEST_F(ReadResults, SavedFileReadsBackEveryFigureAndTheMachine) {
    StoredResults read;
    std::string error;
    ASSERT_TRUE(ReadResultsFile(Path(), read, error)) << error;
    EXPECT_EQ(read.checksum, ChecksumStatus::Verified);
    EXPECT_EQ(read.path, Path());
    EXPECT_EQ(read.timeStamp, record.mTimeStamp);
    for (int test = 0; test < NUM_TESTS; test++) {
        if (test == CPU_TEST_SORTING) continue;
        EXPECT_EQ(read.testResults[test], record.mTestResults[test]) << TEST_CATALOG[test].name;
    }
    EXPECT_TRUE(std::isnan(read.testResults[CPU_TEST_SORTING]));
    for (int k = 0; k < NUM_SIMD_SUBTESTS; k++) EXPECT_EQ(read.simdSubResults[k], record.mCpuSubResultsSIMD[k]);
    for (int k = 0; k < NUM_ENCRYPTION_SUBTESTS; k++) {
        EXPECT_EQ(read.encryptionSubResults[k], record.mCpuSubResultsEncryption[k]);
    }
    EXPECT_EQ(read.cpuTresk, 1650.5);
    EXPECT_EQ(read.memTresk, 999.25);
    EXPECT_EQ(read.numTestProcesses, 4);
    const MachineDescription& m = read.machine;
    EXPECT_EQ(m.processor, "ARM Cortex-A9 4 Core 1500 MHz");
    EXPECT_EQ(m.device, "Board: with colon");
    EXPECT_EQ(m.os, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(m.kernel, "6.1.0-18-armmp");
    EXPECT_EQ(m.manufacturer, "ARM");
    EXPECT_EQ(m.architecture, "armv7l_linux");
    EXPECT_EQ(m.numCores, 4);
    EXPECT_EQ(m.numLogicals, 4);
    EXPECT_EQ(m.numSockets, 1);
    EXPECT_EQ(m.cpuFrequency, 1500);
    EXPECT_EQ(m.memory, 2048);
}

TEST_F(ReadResults, ChangedFileIsStillReadButMarked) {
    std::string changed = contents;
    changed.replace(changed.find("CPU_INTEGER_MATH: 1000"), 22, "CPU_INTEGER_MATH: 9000");
    WriteFileText(Path(), changed);
    StoredResults read;
    std::string error;
    ASSERT_TRUE(ReadResultsFile(Path(), read, error)) << error;
    EXPECT_EQ(read.checksum, ChecksumStatus::Mismatch);
    EXPECT_EQ(read.testResults[CPU_TEST_INTEGER], 9000);
    EXPECT_STREQ(ChecksumStatusText(read.checksum), "MISMATCH");
    EXPECT_STREQ(ChecksumStatusText(ChecksumStatus::Verified), "verified");
}

TEST_F(ReadResults, OtherFilesAreRefusedWithTheirName) {
    const std::string separator = "\nChecksum: 0000000000000000000000000000000000000000";
    size_t results = contents.find("Results:");
    std::string withoutLatency = contents;
    withoutLatency.erase(withoutLatency.find("  ME_LATENCY:"),
                         withoutLatency.find("  ME_THREADED:") - withoutLatency.find("  ME_LATENCY:"));
    struct Case {
        std::string text;
        std::string reason;  // end of the message after the file's name
    };
    const Case cases[] = {
        {"root:x:0:0:root:/root:/bin/bash\n", "is not a results file: no checksum line"},
        {"[unclosed" + separator, "is not a results file: not YAML"},
        {"- a list" + separator, "is not a results file: not a YAML map"},
        {contents.substr(0, results) + separator, "is not a results file: no Results section"},
        {withoutLatency, "is not a results file: no ME_LATENCY entry"},
        {std::string(contents).replace(contents.find("NumCores: 4"), 11, "NumCores: four"),
         "is not a results file: the NumCores entry is not a number"},
    };
    for (const Case& c : cases) {
        WriteFileText(Path(), c.text);
        StoredResults read;
        std::string error;
        EXPECT_FALSE(ReadResultsFile(Path(), read, error));
        EXPECT_NE(error.find(Path()), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    StoredResults read;
    std::string error;
    EXPECT_FALSE(ReadResultsFile(dir.File("missing.ox"), read, error));
    EXPECT_EQ(error, "Cannot read results file '" + dir.File("missing.ox") + "': No such file or directory");
}

TEST(TimeStampText, DateAndTimeOrTheDigits) {
    EXPECT_EQ(TimeStampText(20261215201751ULL), "2026-12-15 20:17:51");
    EXPECT_EQ(TimeStampText(12345), "12345");
}

}  // namespace
