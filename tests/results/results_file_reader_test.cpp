/*
 * Checks the reading of results files at two levels: ReadResultsFile on files in a scratch
 * directory, and ParseResultsDocument on text in memory. The fixture saves one record and keeps
 * the file's text, and its tests read that file back or overwrite it with altered copies. A wrong
 * checksum only marks the results, while a document that does not have the expected form is
 * refused with a reason. The parser's test runs each document under the default rules and again
 * under DocumentRules::Service, which refuses more.
 */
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
        // Two values that are hard to carry through text: NaN, and 0.1, which has no exact binary
        // form and reads back equal only if enough digits were written.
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
        // NaN is not equal even to itself, so this figure is left out here and checked with isnan
        // below.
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
    // In YAML a colon followed by a space separates a key from its value, so this name survives
    // only if it is written quoted.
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
    // The 22 characters replaced are the key, the colon, the space and the four digits. The
    // checksum line stays as it was and so no longer fits the text.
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
    // Without a checksum line the reading stops at the first reason in the table. The made-up
    // texts carry this one to get past that check and reach the later ones.
    const std::string separator = "\nChecksum: 0000000000000000000000000000000000000000";
    size_t results = contents.find("Results:");
    std::string withoutLatency = contents;
    // Removes everything from the start of one entry to the start of the other, so ME_THREADED has
    // to come after ME_LATENCY in the saved file.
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
    // Each case overwrites the same path, and the message must hold that path as well as the
    // reason, so that a user with several files knows which one was refused.
    for (const Case& c : cases) {
        WriteFileText(Path(), c.text);
        StoredResults read;
        std::string error;
        EXPECT_FALSE(ReadResultsFile(Path(), read, error));
        EXPECT_NE(error.find(Path()), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // A file that cannot be opened gets a message of its own with the system's reason, not the one
    // about the file's form.
    StoredResults read;
    std::string error;
    EXPECT_FALSE(ReadResultsFile(dir.File("missing.ox"), read, error));
    EXPECT_EQ(error, "Cannot read results file '" + dir.File("missing.ox") + "': No such file or directory");
}

// The document the program writes, as its fixture holds it.
std::string WrittenDocument() {
    // The macro has to expand to a string literal, since it is joined to the path beside it at
    // compile time.
    std::string yaml = ReadFileText(OMBRIX_FIXTURES "/results/results_file.yaml");
    // The placeholder is 11 characters long. A fixed time in its place keeps the document the same
    // in each run.
    yaml.replace(yaml.find("@TIMESTAMP@"), 11, "20261215201751");
    return yaml + "\n";
}

std::string Repeated(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; i++) repeated += text;
    return repeated;
}

// Nested(2) gives the value [[]]: as many closing as opening brackets, so the text is well formed
// and only its depth can be the reason to refuse it.
std::string Nested(int depth) {
    return "Results:\n  Deep: " + std::string(depth, '[') + std::string(depth, ']') + "\n";
}

TEST(ParseResultsDocument, TheServiceRefusesWhatTheProgramNeverWrites) {
    const std::string written = WrittenDocument();
    // Inserts text on the line after the one that holds the given words. Those words must occur in
    // the document: otherwise npos + 1 wraps to 0 and the text lands at the very front.
    auto with = [&](const std::string& after, const std::string& added) {
        std::string yaml = written;
        return yaml.insert(yaml.find('\n', yaml.find(after)) + 1, added);
    };
    // Three kinds of rows follow from the last two fields: an empty reason means that both rule
    // sets accept, false with a reason that both refuse, and true with a reason that only the
    // service does.
    struct Case {
        const char* what;
        std::string yaml;
        bool programReads;
        const char* reason;  // the service's, and the program's when it refuses
    };
    // The expected reasons also fix which check speaks first: 2000 equal keys are reported as too
    // many entries, not as duplicates. The line number in the duplicate key's reason is counted in
    // the fixture, so it moves when lines are added above that key. In the last row the YAML
    // escape stands for the ESC character, which the message must show as a question mark so that
    // it cannot control a terminal.
    const Case cases[] = {
        {"as written", written, true, ""},
        {"duplicate key", with("  Kernel:", "  Kernel: other\n"), false, "the key 'Kernel' appears twice (line 42)"},
        {"duplicate section", written + "\nVersion: {}\n", false, "the key 'Version' appears twice"},
        {"deep flow nesting", Nested(20000) + written, false, "nested deeper than a results file is"},
        {"deep block nesting", "Results:\n  Deep:\n    " + Repeated("- ", 12) + "x\n" + written, false,
         "nested deeper than a results file is (line"},
        {"too many entries", with("  Memory:", Repeated("  Extra: 1\n", 2000)), false,
         "more entries than a results file has"},
        {"complex key", with("  Kernel:", "  ? [a]\n  : b\n"), false, "a YAML key that is not a text"},
        {"second document", written + "\n---\nResults: {}\n", true, "more than one YAML document"},
        {"custom tag", with("  Kernel:", "  Device2: !!python/object x\n"), true, "the YAML tag"},
        {"anchor and alias", with("  Memory:", "  Other: &a 1\n  Again: *a\n"), true, "a YAML anchor"},
        {"merge key", with("  Memory:", "  <<: {Extra: 1}\n"), true, "a YAML merge key (<<) is not accepted"},
        {"unknown key", with("  Memory:", "  Overclocked: yes\n"), true,
         "unknown key 'Overclocked' in SystemInformation"},
        {"unknown section", written + "\nExtra: {}\n", true, "unknown section 'Extra'"},
        {"hostile key", with("  Memory:", "  \"\\e[2J\": 1\n"), true, "unknown key '?[2J'"},
    };
    for (const Case& c : cases) {
        StoredResults read;
        std::string reason;
        EXPECT_EQ(ParseResultsDocument(c.yaml, read, reason), c.programReads) << c.what << ": " << reason;
        // The program's reason is checked only when it refuses; for the other rows the reason
        // belongs to the service.
        if (!c.programReads) {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
        }
        bool serviceReads = ParseResultsDocument(c.yaml, read, reason, DocumentRules::Service);
        // The service accepts exactly the rows without a reason, which here is the document as
        // written.
        EXPECT_EQ(serviceReads, std::string(c.reason).empty()) << c.what << ": " << reason;
        if (!serviceReads) {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
        }
    }
}

TEST(TimeStampText, DateAndTimeOrTheDigits) {
    // Fourteen digits split into year, month, day, hour, minute and second; the shorter number
    // comes back as its plain digits.
    EXPECT_EQ(TimeStampText(20261215201751ULL), "2026-12-15 20:17:51");
    EXPECT_EQ(TimeStampText(12345), "12345");
}

}  // namespace
