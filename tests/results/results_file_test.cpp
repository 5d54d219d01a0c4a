/*
 * Covers the life of a results file: a benchmark record is saved as YAML with a checksum line
 * after it, and the file is later read back and verified. The tests fill a record with
 * DummyRecord, save it into a ScratchDirectory and cut the file in two with Split, so that
 * document and checksum are judged apart. The expected checksum is worked out here with Crypto++
 * from the saved text and the salt. Failures are provoked for real, with unwritable paths, taken
 * names, a file-size limit in a forked child and special files. After each of them the directory,
 * the record or the message is checked for what was left behind.
 */
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <atomic>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

#include "common/ReplacementFile.h"
#include "results/Checksum.h"
#include "results/ResultsFile.h"
#include "support/DescribedBoard.h"
#include "support/ScratchDirectory.h"

namespace {

// The line break belongs to the separator and not to the YAML, so the checksum covers the document
// without that last newline.
const std::string SEPARATOR = "\nChecksum: ";

// A record whose every value is distinct, so a swapped key or a wrong index
// shows in the text.
Baseline DummyRecord() {
    Baseline b = DescribedBoardAndSystem();
    // Index 8 becomes 1008, the text that ChangedOrCutFileFails searches for in the saved file.
    for (int i = 0; i < NUM_TESTS; i++) b.mTestResults[i] = 1000 + i;
    for (int i = 0; i < NUM_SIMD_SUBTESTS; i++) b.mCpuSubResultsSIMD[i] = 200 + i;
    for (int i = 0; i < NUM_ENCRYPTION_SUBTESTS; i++) b.mCpuSubResultsEncryption[i] = 300 + i;
    // From here the numbered values give way to ones that are hard to write as text: fractions, a
    // NaN, both infinities and a plain zero.
    b.mTestResults[CPU_TEST_INTEGER] = 1234.5678;
    b.mTestResults[CPU_TEST_FLOAT] = 0.1;
    b.mTestResults[CPU_TEST_PRIME] = 100;
    b.mTestResults[CPU_TEST_SORTING] = std::numeric_limits<double>::quiet_NaN();
    b.mTestResults[CPU_TEST_ENCRYPTION] = std::numeric_limits<double>::infinity();
    b.mTestResults[CPU_TEST_COMPRESSION] = -std::numeric_limits<double>::infinity();
    b.mTestResults[CPU_TEST_SINGLE_THREAD] = 0;
    b.mCpuTresk = 1650.5;
    b.mMemTresk = 999.25;
    // A marker that is easy to spot: if Save wrote this field, the words would stand in the
    // document.
    b.mSpecialBuildName = "never written";
    return b;
}

// Hashes the YAML followed directly by the salt, in that order, and gives the digest as upper-case
// hex, which is HexEncoder's default.
std::string IndependentChecksum(const std::string& yaml) {
    std::string digest;
    CryptoPP::SHA1 sha;
    // The `true` pumps the whole text through the chain inside the constructor, so `digest` is
    // complete when the statement ends. Each filter owns the one attached to it, which is why
    // nothing here is deleted; `sha` and `digest` are only referred to and must outlive the chain.
    CryptoPP::StringSource(
        yaml + vgc23eu48cfjtzcb(), true,
        new CryptoPP::HashFilter(sha, new CryptoPP::HexEncoder(new CryptoPP::StringSink(digest), true)));
    return digest;
}

struct SavedFile {
    std::string yaml;
    std::string checksum;
};

// Cuts at the last separator. Without one the whole text comes back as the YAML with an empty
// checksum, which equals no real digest.
SavedFile Split(const std::string& contents) {
    size_t at = contents.rfind(SEPARATOR);
    if (at == std::string::npos) return {contents, ""};
    return {contents.substr(0, at), contents.substr(at + SEPARATOR.size())};
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
    // again. `from` must not be empty: it would match at every position and the loop would not
    // end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

TEST(ResultsFile, SavesTheDocumentAndItsSaltedChecksum) {
    ScratchDirectory dir;
    Baseline b = DummyRecord();
    // A stamp that no present clock gives, so the check after Save shows that a new one was set.
    b.mTimeStamp = 1;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(b.Save(dir.File("results.ox")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(b.mTimeStamp, 1u) << "Save refreshes the time stamp";

    SavedFile saved = Split(ReadFileText(dir.File("results.ox")));
    std::string expected = ReadFileText(OMBRIX_FIXTURES "/results/results_file.yaml");
    // The stamp differs from run to run, so the expected text holds a placeholder. It is filled
    // from the record, which carries the stamp Save has just set.
    ReplaceAll(expected, "@TIMESTAMP@", std::to_string(b.mTimeStamp));
    EXPECT_EQ(saved.yaml, expected);
    EXPECT_EQ(saved.checksum, IndependentChecksum(saved.yaml));
    EXPECT_EQ(saved.checksum.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // SHA-1 gives 20 bytes, and two hex digits for each make 40.
    EXPECT_EQ(saved.checksum.size(), 40u);
    EXPECT_EQ(dir.Entries().size(), 1u) << "no temporary file is left";
}

TEST(ResultsFile, FreshRecordSavesZerosAndTheFixedEntries) {
    ScratchDirectory dir;
    Baseline b;
    ASSERT_TRUE(b.Save(dir.File("fresh.ox")));
    YAML::Node doc = YAML::Load(Split(ReadFileText(dir.File("fresh.ox"))).yaml);
    EXPECT_EQ(doc["BaselineInfo"]["WebDBID"].as<int>(), -1);
    EXPECT_EQ(doc["Version"]["SpecialBuildName"].as<std::string>(), "");
    EXPECT_EQ(doc["Version"]["oxArchitecture"].as<std::string>(), "_linux");
    EXPECT_TRUE(doc["Results"]["Results Complete"].as<bool>());
    // The count backs up the loop below, which sees only entries that exist and would not notice a
    // missing figure.
    EXPECT_EQ(doc["Results"].size(), 2u + NUM_TESTS + NUM_SIMD_SUBTESTS + NUM_ENCRYPTION_SUBTESTS + 2u);
    for (const auto& entry : doc["Results"]) {
        if (entry.first.as<std::string>() == "Results Complete" || entry.first.as<std::string>() == "NumTestProcesses")
            continue;
        // Compared as text, so a zero written as "0.0" or "-0" fails although the number is the
        // same.
        EXPECT_EQ(entry.second.as<std::string>(), "0") << entry.first.as<std::string>();
    }
    EXPECT_EQ(doc["SystemInformation"]["Processor"].as<std::string>(), "ARM  1 Core 0 MHz");
}

TEST(ResultsFile, SaveReplacesAnEarlierFile) {
    ScratchDirectory dir;
    // If Save wrote over the old bytes without cutting the file, the rest of a longer old file
    // would still show as a run of x.
    WriteFileText(dir.File("results.ox"), std::string(5000, 'x'));
    Baseline b = DummyRecord();
    ASSERT_TRUE(b.Save(dir.File("results.ox")));
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
    // same idiom recurs below.
    EXPECT_EQ(ReadFileText(dir.File("results.ox")).rfind("BaselineInfo:", 0), 0u);
    EXPECT_EQ(ReadFileText(dir.File("results.ox")).find("xxxx"), std::string::npos);
}

TEST(ResultsFile, UnwritablePlaceFailsWithMessageAndKeepsRecord) {
    // Places even root cannot create a file in.
    for (const char* path : {"/nonexistent-ombrix-dir/results.ox", "/proc/ombrix-results.ox"}) {
        Baseline b = DummyRecord();
        // A successful save refreshes the stamp; a failed one must leave the 7 in place.
        b.mTimeStamp = 7;
        std::string problem;
        EXPECT_FALSE(b.Save(path, problem)) << path;
        EXPECT_EQ(problem, "Failed to open baseline file: No such file or directory");
        EXPECT_EQ(b.mTimeStamp, 7u);
        EXPECT_NE(access(path, F_OK), 0);
    }
}

// Two saves in one second draw from a thousand names: a name already taken
// is drawn again and the file there is never replaced.
TEST(ResultsFile, NewResultsFileNeverReplacesOne) {
    ScratchDirectory dir;
    Baseline b = DummyRecord();
    // The file name is built from this stamp and a number from 0 to 999.
    b.mTimeStamp = 20261215;
    // Takes every name but number 617, so the save can succeed only by drawing again until it hits
    // the single free one.
    for (int number = 0; number < 1000; number++) {
        if (number != 617) WriteFileText(dir.File("BL_20261215" + std::to_string(number) + ".ox"), "earlier");
    }
    std::string path;
    std::string problem;
    ASSERT_TRUE(SaveNewResultsFile(b, dir.Path(), path, problem)) << problem;
    EXPECT_EQ(path, dir.File("BL_20261215617.ox"));
    EXPECT_EQ(ReadFileText(path).rfind("BaselineInfo:", 0), 0u);
    // 999 earlier files and the new one.
    EXPECT_EQ(dir.Entries().size(), 1000u) << "a temporary file was left";
    for (const std::string& name : dir.Entries()) {
        if (name == "BL_20261215617.ox") continue;
        EXPECT_EQ(ReadFileText(dir.File(name)), "earlier") << name;
    }

    // The stamp is set again because saving may have refreshed it, and another stamp would bring a
    // thousand free names.
    b.mTimeStamp = 20261215;  // every name taken now
    EXPECT_FALSE(SaveNewResultsFile(b, dir.Path(), path, problem));
    EXPECT_EQ(problem, "Failed to open baseline file: every name BL_20261215<0-999>.ox in " + dir.Path() + " is taken");
    EXPECT_EQ(ReadFileText(dir.File("BL_20261215617.ox")).rfind("BaselineInfo:", 0), 0u);
    EXPECT_EQ(dir.Entries().size(), 1000u);
}

// A process leaving on a signal holds the files: it waits for the one being
// written, so that neither its temporary file nor half of it is left.
TEST(ResultsFile, LeavingWaitsForTheFileBeingWritten) {
    ScratchDirectory dir;
    ReplacementFile file(dir.File("results.ox"));
    std::string error;
    // From Open until Commit the file counts as unfinished, and during that time the hold taken in
    // the thread below has to block.
    ASSERT_TRUE(file.Open(error)) << error;
    std::atomic<bool> held{false};
    std::vector<std::string> entriesWhenHeld;
    std::thread leaving([&] {
        std::unique_lock<std::mutex> hold = ReplacementFile::HoldUnfinishedFiles();
        // The directory is listed while the hold is in force and before the flag is raised, so the
        // list shows what a leaving process would find.
        entriesWhenHeld = dir.Entries();
        held = true;
    });
    // Gives the thread 200 ms to reach the hold. A thread that starts late cannot make the next
    // check fail.
    usleep(200000);
    EXPECT_FALSE(held.load()) << "the hold did not wait for the file";
    ASSERT_TRUE(file.Commit("complete", error)) << error;
    // The join must come before `entriesWhenHeld` is read, since the vector itself has no lock.
    leaving.join();
    EXPECT_EQ(entriesWhenHeld, std::vector<std::string>{"results.ox"});
}

// Runs Save in a child whose file-size limit stops the write part-way, the
// way a full disk would. Returns the reason the child's Save gave.
std::string SaveWithFileSizeLimit(const std::string& path, rlim_t limit, int& childResult) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        // Whatever Save prints to stderr joins the reason written below, so the parent sees both
        // as one text.
        dup2(pipeFds[1], STDERR_FILENO);
        // A write beyond the limit raises SIGXFSZ, which kills the process by default. When it is
        // ignored, the write fails with an error instead and Save gets the chance to report it.
        signal(SIGXFSZ, SIG_IGN);
        rlimit fileSize{limit, limit};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        Baseline b = DummyRecord();
        std::string problem;
        bool saved = b.Save(path, problem);
        // The limit holds for files and not for pipes, so the reason still gets through.
        ssize_t written = write(STDERR_FILENO, problem.data(), problem.size());
        (void)written;
        // _exit ends the child here without running exit handlers or flushing stdio buffers copied
        // from the parent. Returning instead would let the child carry on with the rest of the
        // tests.
        _exit(saved ? 0 : 1);
    }
    // The parent has to close its own writing end, or the read loop would never see the end of the
    // data.
    close(pipeFds[1]);
    std::string text;
    char buffer[512];
    // Reading comes before waitpid, so a child with much to say cannot block on a full pipe while
    // the parent waits for its exit.
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // -1 stands for a child that did not exit by itself, for instance one killed by a signal, and
    // so differs from both regular results.
    childResult = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return text;
}

TEST(ResultsFile, WriteFailingPartWayLeavesEarlierFileAndNoDebris) {
    ScratchDirectory dir;
    WriteFileText(dir.File("results.ox"), "earlier results");
    int childResult = -1;
    // 100 bytes are less than the record's text needs, so the write starts and then stops
    // part-way.
    std::string err = SaveWithFileSizeLimit(dir.File("results.ox"), 100, childResult);
    EXPECT_EQ(childResult, 1) << "Save must report the failed write";
    EXPECT_EQ(err.rfind("Failed to write baseline file: ", 0), 0u) << err;
    EXPECT_EQ(ReadFileText(dir.File("results.ox")), "earlier results");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"results.ox"});
}

TEST(Checksum, HexRenderingRespectsCaseAndBufferSize) {
    // The other 15 bytes are zero. 0x00 and 0x0f show that leading zeros are kept, and 0xa5 and
    // 0xff show the case of the letters.
    const BYTE bytes[20] = {0x00, 0x0f, 0xa5, 0xff, 0x10};
    char buffer[41];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    // The buffer is returned even when it is too small. 20 bytes need 40 digits and a terminator,
    // so 41 is the smallest size that works, and with 40 the '#' stays.
    EXPECT_EQ(HumanReadableChecksum(bytes, 20, buffer, 40, true), buffer);
    EXPECT_EQ(buffer[0], '#') << "a 40-character buffer is too small for 20 bytes";
    HumanReadableChecksum(bytes, 20, buffer, 41, true);
    EXPECT_STREQ(buffer, "000FA5FF10000000000000000000000000000000");
    HumanReadableChecksum(bytes, 5, buffer, 41, false);
    // Five bytes give ten digits, and the terminator after them hides the longer text of the call
    // before.
    EXPECT_STREQ(buffer, "000fa5ff10");
}

TEST(Checksum, SaltIsAFixedTextOf128PrintableCharacters) {
    std::string salt = vgc23eu48cfjtzcb();
    EXPECT_EQ(salt.size(), 128u);
    // The space is excluded too. Where char is signed, bytes above 127 are negative and fail the
    // first comparison.
    for (char c : salt) EXPECT_TRUE(c > ' ' && c < 127) << int(c);
    EXPECT_EQ(salt, vgc23eu48cfjtzcb());
}

// Gives each test a freshly saved file and its text in `contents`, from which the tests make
// damaged variants. A failed save in SetUp ends the test before its body runs.
class VerifyFile : public testing::Test {
protected:
    void SetUp() override {
        Baseline b = DummyRecord();
        ASSERT_TRUE(b.Save(Path()));
        contents = ReadFileText(Path());
    }
    std::string Path() const { return dir.File("results.ox"); }
    int Verify(const std::string& path) {
        // Both streams are emptied first, so the checks after a call see only the output of that
        // call.
        out.str("");
        err.str("");
        return VerifyResultsFile(path, out, err);
    }

    ScratchDirectory dir;
    std::string contents;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(VerifyFile, SavedFileVerifies) {
    EXPECT_EQ(Verify(Path()), 0);
    EXPECT_EQ(out.str(), "checksum OK\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(VerifyFile, ChangedOrCutFileFails) {
    std::string changed = contents;
    // Turns 1008 into 9008 while the checksum line stays as it was.
    changed[changed.find("1008")] = '9';
    // 37 of the 40 digits remain. The checksum line is still found, so this is a mismatch (1) and
    // not a missing checksum (2).
    std::string cutDigits = contents.substr(0, contents.size() - 3);
    // Even a single line break after the digits counts as a change.
    std::string extraByte = contents + "\n";
    for (const std::string& text : {changed, cutDigits, extraByte}) {
        WriteFileText(Path(), text);
        EXPECT_EQ(Verify(Path()), 1);
        EXPECT_EQ(out.str(), "checksum MISMATCH\n");
    }
}

TEST_F(VerifyFile, FileWithoutChecksumOrUnreadableGivesTwo) {
    // The checksum line is at the end, so the first half of the file has none, and with nothing to
    // compare the result is 2 instead of 1.
    WriteFileText(Path(), contents.substr(0, contents.size() / 2));
    EXPECT_EQ(Verify(Path()), 2);
    EXPECT_EQ(err.str(), "No checksum line in '" + Path() + "'\n");
    EXPECT_EQ(out.str(), "");

    EXPECT_EQ(Verify(dir.File("missing.ox")), 2);
    EXPECT_EQ(err.str(), "Cannot read results file '" + dir.File("missing.ox") + "': No such file or directory\n");
    EXPECT_EQ(Verify(dir.Path()), 2);
    EXPECT_EQ(err.str(), "Cannot read results file '" + dir.Path() + "': Is a directory\n");
}

// Only a regular file is read: a FIFO would block for ever and a device like
// /dev/zero would fill the memory.
TEST_F(VerifyFile, SpecialOrHugeFilesAreRefused) {
    std::string fifo = dir.File("fifo.ox");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string huge = dir.File("huge.ox");
    WriteFileText(huge, contents);
    // truncate lengthens the file with zero bytes to 1048577, one more than 1 MiB, so the size
    // alone is the reason for the refusal.
    ASSERT_EQ(truncate(huge.c_str(), 1024 * 1024 + 1), 0);
    struct Case {
        std::string path;
        std::string reason;
    };
    for (const Case& refused :
         {Case{fifo, "not a regular file"}, Case{"/dev/zero", "not a regular file"}, Case{huge, "larger than 1 MiB"}}) {
        EXPECT_EQ(Verify(refused.path), 2) << refused.path;
        EXPECT_EQ(err.str(), "Cannot read results file '" + refused.path + "': " + refused.reason + "\n");
        EXPECT_EQ(out.str(), "");
    }
}

}  // namespace
