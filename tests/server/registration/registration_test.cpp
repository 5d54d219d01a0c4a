/*
 * Puts results files into an upload directory, registers them through RegisterUpload against a
 * real store, and checks the reply, the stored record and where the files end up. UploadFixture
 * holds the directories, settings and SQLite store that the tests share, and HostileTexts and
 * UploadedEvidenceTest extend it by swapping in a store of the back end under test. The helpers
 * cut a saved file into its YAML, change an entry and sign it again, so that a refusal comes from
 * the content and not from the checksum. A test changes mSettings or the files first and registers
 * afterwards, since RegisterUpload is handed the settings at each call.
 */
#include "server/registration/Registration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "evidence/Verdicts.h"
#include "results/Checksum.h"
#include "results/ResultsFile.h"
#include "submission/Submission.h"
#include "results/TestCatalog.h"
#include "server/registration/EvidenceFiles.h"
#include "server/registration/UploadedEvidence.h"
#include "server/storage/EvidenceTables.h"
#include "server/storage/StoreBackends.h"
#include "sidecar/EvidenceSignature.h"
#include "support/SavedResults.h"
#include "support/ScratchDirectory.h"

namespace {

const char NAME[] = "BL_20261215120000123.ox";

// An upload directory, a data directory with its archive, and an SQLite
// store, as the service has them.
class UploadFixture : public ::testing::Test {
protected:
    // The directories come before the store and the settings, which name them. Both lie in the
    // scratch directory next to the database file, so no test sees another's uploads, archive or
    // rows.
    void SetUp() override {
        mUpload = mScratch.File("upload");
        mArchive = mScratch.File("archive");
        std::filesystem::create_directory(mUpload);
        std::filesystem::create_directory(mArchive);
        OpenStore("sqlite:" + DatabasePath());
        // Filled by position: upload directory, archive directory, salt. The salt is the one
        // Signed() uses, so files signed there pass the checksum test unless a test changes this
        // setting.
        mSettings = {mUpload, mArchive, vgc23eu48cfjtzcb()};
    }

    // Replaces the store in use. The new one is opened before the old one is destroyed, so a
    // caller that needs the old one closed first must reset mStore itself. A failed open is a
    // fatal failure, and when SetUp() meets one the test body does not run.
    void OpenStore(const std::string& connection) {
        std::string error;
        mStore = OpenResultStore(connection, error);
        ASSERT_TRUE(mStore) << error;
    }

    std::string DatabasePath() const { return mScratch.File("results.sqlite"); }

    std::string Upload(const std::string& name) const { return mUpload + "/" + name; }

    // Overwrites an upload of the same name. Two files for two registrations need different
    // scales: the same contents would be answered as already stored.
    void SaveUpload(const std::string& name, Baseline record = ScaledRecord(1.0)) { SaveRecord(record, Upload(name)); }

    // Starts at -1 so that a count that fails cannot pass for an empty store in the tests that
    // expect 0.
    int64_t StoredCount() {
        int64_t count = -1;
        std::string error;
        EXPECT_TRUE(mStore->Count(ResultFilter(), count, error)) << error;
        return count;
    }

    // Declared before the store and so destroyed after it: the store is closed while the scratch
    // directory still stands.
    ScratchDirectory mScratch;
    std::string mUpload;
    std::string mArchive;
    std::unique_ptr<ResultStore> mStore;
    RegistrationSettings mSettings;
};

// A file that cannot be opened reads as an empty string, so comparing it with expected contents
// fails instead of throwing. Binary mode keeps the bytes exact, as the checksums and archive
// comparisons need.
std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The stream is a temporary, so it is closed and the bytes are
// written out by the end of the statement, before any registration reads them.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The YAML part of a results file the program saved.
std::string YamlOf(const std::string& savedFile) { return savedFile.substr(0, savedFile.find("\nChecksum: ")); }

// `yaml` with the entry `key` (indented in its section) given `value` as
// written, or with `line` added after that entry when `value` is empty.
std::string WithEntry(std::string yaml, const std::string& key, const std::string& value,
                      const std::string& line = "") {
    // The line break and the two spaces tie the match to an entry one level deep, so the key's
    // name inside a value or at another indent is not taken for it.
    size_t start = yaml.find("\n  " + key + ": ");
    EXPECT_NE(start, std::string::npos) << key;
    // The 5 counts the line break, two spaces, the colon and the space after it. For `Device`, six
    // letters long, the value starts 11 characters after `start`.
    size_t valueStart = start + 5 + key.size();
    // The last entry has no line break after it, because YamlOf() cuts the text there; find() then
    // gives npos and the end of the text is used.
    size_t end = std::min(yaml.find('\n', valueStart), yaml.size());
    // It is `line` that decides: once one is given, `value` is not used and the entry itself stays
    // as it was.
    if (line.empty()) return yaml.replace(valueStart, end - valueStart, value);
    // Goes in before the line break that ends the entry, so `line` brings its own indent but no
    // line break.
    return yaml.insert(end, "\n" + line);
}

// The checksum covers the YAML alone, up to the same line break at which YamlOf() cuts. A changed
// text signed here therefore gets past the checksum, and the checks behind it are what the test
// sees.
std::string Signed(const std::string& yaml) {
    return yaml + "\nChecksum: " + SaltedResultsFileChecksum(yaml.data(), yaml.size(), vgc23eu48cfjtzcb());
}

// Repeats whole strings, so a character of two bytes stays intact: 257 times "\xc3\xa9" is 257
// characters in 514 bytes.
std::string Repeated(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; i++) repeated += text;
    return repeated;
}

}  // namespace

TEST_F(UploadFixture, ARegisteredFileIsStoredAnsweredAndArchived) {
    SaveUpload(NAME);
    // Read before registering, because a registered upload leaves the directory and the archived
    // copy is compared with these bytes.
    std::string contents = ReadText(Upload(NAME));
    RegistrationReply reply = RegisterUpload(NAME, mSettings, *mStore);
    ASSERT_EQ(reply.status, RegistrationStatus::Registered) << reply.reason;
    EXPECT_EQ(RegistrationHttpStatus(reply), 200);
    EXPECT_GT(reply.dbId, 0);
    EXPECT_GE(reply.filenameSalt, 0);
    EXPECT_LE(reply.filenameSalt, 99999);

    // The program's own reading of the reply finds both numbers.
    int dbId = 0, filenameSalt = -1;
    // The starting values 0 and -1 are outside the ranges just checked, so a parser that returned
    // true without setting a number would be caught below.
    ASSERT_TRUE(ParseRegistrationReply(RegistrationReplyText(reply), dbId, filenameSalt));
    EXPECT_EQ(dbId, reply.dbId);
    EXPECT_EQ(filenameSalt, reply.filenameSalt);

    ResultRecord stored;
    bool found = false;
    std::string error;
    ASSERT_TRUE(mStore->Find(reply.dbId, stored, found, error)) << error;
    ASSERT_TRUE(found);
    EXPECT_EQ(stored.processorModel, "Cortex-A9");
    EXPECT_DOUBLE_EQ(stored.results.testResults[MEMORY_TEST_LATENCY],
                     ScaledRecord(1.0).mTestResults[MEMORY_TEST_LATENCY]);
    EXPECT_DOUBLE_EQ(stored.results.cpuTresk, 1650.5);

    EXPECT_FALSE(std::filesystem::exists(Upload(NAME)));
    // The id in front of the name keeps apart two registered uploads that had the same file name.
    EXPECT_EQ(ReadText(mArchive + "/" + std::to_string(reply.dbId) + "-" + NAME), contents);
}

// Twelve results of one board, then one ten times as fast: stored, and its
// reply says it is implausible and why, in a line the program passes over.
TEST_F(UploadFixture, AnImplausibleResultIsStoredAndItsReplySaysWhy) {
    // Scales 1.000 to 1.011 give twelve files with different contents but figures within about 1%
    // of each other, so each is a new result and none is implausible. Counting from 10 keeps the
    // number in the name at two digits, 10 to 21.
    for (int i = 0; i < 12; i++) {
        std::string name = "BL_2026121512000" + std::to_string(10 + i) + ".ox";
        SaveUpload(name, ScaledRecord(1.0 + 0.001 * i));
        ASSERT_EQ(RegisterUpload(name, mSettings, *mStore).implausibleReason, "") << i;
    }
    // The median of the twelve scales lies between 1.005 and 1.006, at 1.0055, and 10 / 1.0055 is
    // 9.945, shown as 9.9×. The new result must not be part of its own yardstick: the reason
    // speaks of 12 results, not 13.
    SaveUpload(NAME, ScaledRecord(10.0));
    RegistrationReply reply = RegisterUpload(NAME, mSettings, *mStore);
    ASSERT_EQ(reply.status, RegistrationStatus::Registered) << reply.reason;
    EXPECT_NE(reply.implausibleReason.find("9.9\u00d7 the model's median of "), std::string::npos)
        << reply.implausibleReason;
    EXPECT_NE(reply.implausibleReason.find(" over 12 results"), std::string::npos);
    std::string text = RegistrationReplyText(reply);
    // The whole text is compared, which fixes the order: the two numbers keep their places and the
    // extra line comes last. Parsing it next shows that the line does not disturb the program's
    // reading.
    EXPECT_EQ(text, "Success: true\nDBId: " + std::to_string(reply.dbId) + "\nfilenameSalt: " +
                        std::to_string(reply.filenameSalt) + "\nImplausible: " + reply.implausibleReason + "\n");
    int dbId = 0, filenameSalt = -1;
    ASSERT_TRUE(ParseRegistrationReply(text, dbId, filenameSalt));
    EXPECT_EQ(dbId, reply.dbId);
    EXPECT_EQ(filenameSalt, reply.filenameSalt);
    EXPECT_EQ(StoredCount(), 13);
}

TEST_F(UploadFixture, TheSameFileAgainGetsTheFirstNumbers) {
    SaveUpload(NAME);
    std::string contents = ReadText(Upload(NAME));
    RegistrationReply first = RegisterUpload(NAME, mSettings, *mStore);
    ASSERT_EQ(first.status, RegistrationStatus::Registered) << first.reason;

    // The same bytes under another name: a result is recognised by its contents, and the second
    // upload still counts as registered, with the numbers of the first and no second row.
    WriteText(Upload("BL_1.ox"), contents);  // uploaded again, under another name
    RegistrationReply second = RegisterUpload("BL_1.ox", mSettings, *mStore);
    ASSERT_EQ(second.status, RegistrationStatus::Registered) << second.reason;
    EXPECT_EQ(second.stored, Registration::AlreadyStored);
    EXPECT_EQ(second.dbId, first.dbId);
    EXPECT_EQ(second.filenameSalt, first.filenameSalt);
    EXPECT_EQ(StoredCount(), 1);
}

TEST_F(UploadFixture, WithoutAnArchiveARegisteredFileIsRemoved) {
    mSettings.archiveDirectory.clear();
    SaveUpload(NAME);
    ASSERT_EQ(RegisterUpload(NAME, mSettings, *mStore).status, RegistrationStatus::Registered);
    EXPECT_FALSE(std::filesystem::exists(Upload(NAME)));
    // The directory still exists but the settings no longer name it, so nothing may turn up there.
    EXPECT_TRUE(std::filesystem::is_empty(mArchive));
}

TEST_F(UploadFixture, RefusalsSayWhyAndStoreNothing) {
    // Outside the upload directory. It supplies the valid text that the cases alter and is also
    // the target of the symbolic link, whose contents would be acceptable if the link were
    // followed.
    std::string outside = mScratch.File("elsewhere.ox");
    Baseline original = ScaledRecord(1.0);
    SaveRecord(original, outside);
    std::string valid = ReadText(outside);

    // `prepare` puts the upload in place just before the registration, and `reason` need only be a
    // part of the reply's reason.
    struct Case {
        const char* what;
        std::string name;
        std::function<void()> prepare;
        RegistrationStatus status;
        const char* reason;
    };
    // The new figure is as long as the old one and the YAML still reads well, so the checksum
    // alone gives the change away.
    auto tampered = [&] {
        std::string text = valid;
        text.replace(text.find("1650.5"), 6, "9650.5");
        WriteText(Upload(NAME), text);
    };
    auto signedYaml = [&](const std::string& yaml) { WriteText(Upload(NAME), Signed(yaml)); };
    const std::string yaml = YamlOf(valid);
    auto changed = [&](const std::string& key, const std::string& value, const std::string& line = "") {
        // Captures by copy because `key`, `value` and `line` refer to temporaries that are gone by
        // the time the loop calls `prepare`.
        return [=] { signedYaml(WithEntry(yaml, key, value, line)); };
    };
    // Saved in the ordinary way, so the file carries a matching checksum and only the figure is
    // wrong.
    auto negativeResult = [&] {
        Baseline forged = ScaledRecord(1.0);
        forged.mTestResults[CPU_TEST_SORTING] = -5;
        SaveRecord(forged, Upload(NAME));
    };
    // The cases with a bad name prepare no file, yet expect BadRequest where the missing file gets
    // NoSuchUpload: the name is judged first. The oversized file, 600 KiB of padding against a
    // limit of 512 KiB, must be refused for its size although its end is no longer a proper
    // checksum line. The YAML cases are signed anew, so each reaches the check it is named for.
    const Case cases[] = {
        {"tampered", NAME, tampered, RegistrationStatus::NotAcceptable, "the checksum does not match"},
        {"missing", NAME, [] {}, RegistrationStatus::NoSuchUpload, "no uploaded file named"},
        {"path", "../" + std::string(NAME), [] {}, RegistrationStatus::BadRequest, "without a path"},
        {"sub folder", "archive/" + std::string(NAME), [] {}, RegistrationStatus::BadRequest, "without a path"},
        {"dots", "BL_..ox", [] {}, RegistrationStatus::BadRequest, "without a path"},
        {"line break", std::string(NAME) + "\n", [] {}, RegistrationStatus::BadRequest, "without a path"},
        {"empty", "", [] {}, RegistrationStatus::BadRequest, "without a path"},
        {"oversized", NAME, [&] { WriteText(Upload(NAME), valid + std::string(600 * 1024, '#')); },
         RegistrationStatus::NotAcceptable, "larger than 512 KiB"},
        {"not a results file", NAME, [&] { signedYaml("a: 1"); }, RegistrationStatus::NotAcceptable,
         "not a results file: no BaselineInfo section"},
        {"no checksum", NAME, [&] { WriteText(Upload(NAME), "Results: {}\n"); }, RegistrationStatus::NotAcceptable,
         "no checksum line"},
        {"negative figure", NAME, negativeResult, RegistrationStatus::NotAcceptable, "is not a figure a run can give"},
        {"link", NAME, [&] { ASSERT_EQ(symlink(outside.c_str(), Upload(NAME).c_str()), 0); },
         RegistrationStatus::NotAcceptable, "cannot open"},
        {"no such day", NAME, changed("TimeStamp", "20260231120000"), RegistrationStatus::NotAcceptable,
         "TimeStamp is not a date and time"},
        {"duplicate key", NAME, changed("Processor", "", "  Processor: ARM Other 4 Core 1500 MHz"),
         RegistrationStatus::NotAcceptable, "the key 'Processor' appears twice"},
        {"unknown key", NAME, changed("Memory", "", "  Overclocked: yes"), RegistrationStatus::NotAcceptable,
         "unknown key 'Overclocked' in SystemInformation"},
        {"second document", NAME, [&] { signedYaml(yaml + "\n---\nResults: {}"); }, RegistrationStatus::NotAcceptable,
         "more than one YAML document"},
        {"custom tag", NAME, changed("Device", "!board Pi"), RegistrationStatus::NotAcceptable,
         "the YAML tag '!board' is not accepted"},
        {"merge key", NAME, changed("Memory", "", "  <<: {Extra: 1}"), RegistrationStatus::NotAcceptable,
         "a YAML merge key (<<) is not accepted"},
    };
    for (const Case& c : cases) {
        // Refused uploads stay in place, so each case clears the one before. Otherwise symlink()
        // would fail on the file left by the negative figure, and the case after the link would
        // write through it into `outside`. Removing a link leaves its target alone, and removing
        // nothing is no error.
        std::filesystem::remove(Upload(NAME));
        c.prepare();
        RegistrationReply reply = RegisterUpload(c.name, mSettings, *mStore);
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_NE(reply.reason.find(c.reason), std::string::npos) << c.what << ": " << reply.reason;
        std::string text = RegistrationReplyText(reply);
        EXPECT_EQ(text, "Success: false\n" + reply.reason + "\n") << c.what;
        // The reply is read line by line, so a reason must not bring a line break of its own, not
        // even for the case whose file name ends in one.
        EXPECT_EQ(reply.reason.find('\n'), std::string::npos) << c.what;
        EXPECT_NE(RegistrationHttpStatus(reply), 200) << c.what;
    }
    EXPECT_EQ(StoredCount(), 0);
}

TEST_F(UploadFixture, AnotherSaltIsRefused) {
    // Only the service's salt changes; the file is signed as usual, so a valid file with another
    // salt looks the same as a tampered one.
    mSettings.salt = std::string(128, 'x');
    SaveUpload(NAME);
    RegistrationReply reply = RegisterUpload(NAME, mSettings, *mStore);
    EXPECT_EQ(reply.status, RegistrationStatus::NotAcceptable);
    EXPECT_NE(reply.reason.find("the checksum does not match"), std::string::npos) << reply.reason;
    EXPECT_TRUE(std::filesystem::exists(Upload(NAME))) << "a refused upload is left where it was";
    EXPECT_EQ(StoredCount(), 0);
}

// A registration that could not be stored says so with a fixed reason; the
// store's own (which may name the database and its error) is for the log.
TEST_F(UploadFixture, ADatabaseFileRemovedOrReplacedWhileRunningFailsRegistrations) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> change;
        const char* logged;
    };
    // Renaming does not disturb a file that is already open, so the store could go on writing to
    // the moved file without an error. The failure has to come from looking at the path again.
    auto removed = [](const std::string& path) { std::filesystem::rename(path, path + ".moved"); };
    // The path exists again and holds a copy of the same bytes, so only the identity of the file
    // tells that it is not the one the store opened.
    auto replaced = [](const std::string& path) {
        std::filesystem::copy_file(path, path + ".copy");
        std::filesystem::rename(path + ".copy", path);
    };
    // Opening for both reading and writing does not truncate, so the file keeps its identity and
    // its first 4096 bytes, SQLite's header among them, are overwritten in place.
    auto overwritten = [](const std::string& path) {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file << std::string(4096, '\x5a');
    };
    // SQLite keeps this log beside the database, under its name with -wal added, while the
    // database is open in that mode; the database file itself is not touched.
    auto logRemoved = [](const std::string& path) { std::filesystem::remove(path + "-wal"); };
    const Case cases[] = {
        {"removed", removed, "results.sqlite was removed"},
        {"replaced", replaced, "results.sqlite was replaced by another file"},
        {"overwritten", overwritten, "results.sqlite was overwritten"},
        {"write-ahead log removed", logRemoved, "results.sqlite-wal was removed"},
    };
    for (const Case& c : cases) {
        // Closes the store before its file is removed. OpenStore() alone would keep the old one
        // open until the new one had been made.
        mStore.reset();
        std::filesystem::remove(DatabasePath());
        OpenStore("sqlite:" + DatabasePath());
        SaveUpload(NAME);
        // Shows that the fresh store takes registrations, so the failure that follows is due to
        // the change made to its files.
        ASSERT_EQ(RegisterUpload(NAME, mSettings, *mStore).status, RegistrationStatus::Registered) << c.what;

        c.change(DatabasePath());
        // Another scale makes this a new result; the first file again would already be in the
        // store.
        SaveUpload(NAME, ScaledRecord(2.0));
        RegistrationReply reply = RegisterUpload(NAME, mSettings, *mStore);
        EXPECT_EQ(reply.status, RegistrationStatus::StoreFailed) << c.what;
        EXPECT_EQ(RegistrationHttpStatus(reply), 503) << c.what;
        // The detailed reason stays in the reply object, while the text sent to the client,
        // compared in full below, carries only the fixed sentence. For refused files the two are
        // the same.
        EXPECT_NE(reply.reason.find(c.logged), std::string::npos) << c.what << ": " << reply.reason;
        std::string text = RegistrationReplyText(reply);
        EXPECT_EQ(text, "Success: false\nthe results could not be stored just now; please try again later\n") << c.what;
        EXPECT_TRUE(std::filesystem::exists(Upload(NAME))) << c.what << ": the upload stays for a later attempt";
    }
}

TEST_F(UploadFixture, ADatabaseFileMovedBackTakesRegistrationsAgain) {
    SaveUpload(NAME);
    ASSERT_EQ(RegisterUpload(NAME, mSettings, *mStore).status, RegistrationStatus::Registered);
    std::filesystem::rename(DatabasePath(), DatabasePath() + ".moved");
    SaveUpload(NAME, ScaledRecord(2.0));
    EXPECT_EQ(RegisterUpload(NAME, mSettings, *mStore).status, RegistrationStatus::StoreFailed);
    EXPECT_FALSE(std::filesystem::exists(DatabasePath())) << "no empty database is made in its place";

    std::filesystem::rename(DatabasePath() + ".moved", DatabasePath());
    // The same store object is used without being opened again, and the upload is the one the
    // failed attempt left behind. The count of 2 below shows that the attempt had stored nothing.
    RegistrationReply reply = RegisterUpload(NAME, mSettings, *mStore);
    EXPECT_EQ(reply.status, RegistrationStatus::Registered) << reply.reason;
    EXPECT_EQ(StoredCount(), 2);
}

TEST_F(UploadFixture, AnArchiveOnAnotherFileSystemGetsASyncedCopy) {
    // Shared memory is a file system of its own on most machines.
    ScratchDirectory elsewhere;
    // The process id in the name keeps test programs that run at the same time out of each other's
    // directory.
    std::string shmUpload = "/dev/shm/ombrix-upload-" + std::to_string(getpid());
    std::filesystem::create_directory(shmUpload);
    struct stat uploadInfo {
    }, archiveInfo{};
    stat(shmUpload.c_str(), &uploadInfo);
    stat(mArchive.c_str(), &archiveInfo);
    // Equal device numbers mean one file system, where a plain rename would do and the copy would
    // not be tested. The directory lies outside the scratch directory, so it is removed here
    // before the skip leaves the test.
    if (uploadInfo.st_dev == archiveInfo.st_dev) {
        std::filesystem::remove_all(shmUpload);
        GTEST_SKIP() << "/dev/shm and " << mArchive << " are on one file system here";
    }
    mSettings.uploadDirectory = shmUpload;
    Baseline record = ScaledRecord(1.0);
    SaveRecord(record, shmUpload + "/" + NAME);
    std::string contents = ReadText(shmUpload + "/" + NAME);

    RegistrationReply reply = RegisterUpload(NAME, mSettings, *mStore);
    // Noted before the directory is removed, and the directory is removed before the first ASSERT,
    // which would leave the test and the directory behind.
    bool left = std::filesystem::exists(shmUpload + "/" + NAME);
    std::filesystem::remove_all(shmUpload);
    ASSERT_EQ(reply.status, RegistrationStatus::Registered) << reply.reason;
    EXPECT_EQ(reply.note, "");
    EXPECT_FALSE(left) << "the upload is removed once archived";
    EXPECT_EQ(ReadText(mArchive + "/" + std::to_string(reply.dbId) + "-" + NAME), contents);
    for (const auto& entry : std::filesystem::directory_iterator(mArchive)) {
        // Archived names start with the result's id, whose first digit is 1 in this fresh
        // database, so an entry that starts otherwise is a leftover of the copying.
        EXPECT_EQ(entry.path().filename().string().front(), '1') << "no temporary file left: " << entry.path();
    }
}

// Text fields are refused unless they are UTF-8 without characters a page
// or terminal would act on, on either back end (PostgreSQL itself refuses
// some of them, and that must not be a store failure).
class HostileTexts : public UploadFixture, public ::testing::WithParamInterface<Backend> {
protected:
    // The base class makes the directories, the settings and an SQLite store; the store is then
    // replaced by one on the back end under test. The saved upload serves as the source of mYaml,
    // and RegisterWith() writes over it.
    void SetUp() override {
        UploadFixture::SetUp();
        OpenStore(mDatabases.New());
        SaveUpload(NAME);
        mYaml = YamlOf(ReadText(Upload(NAME)));
    }

    // Signs the changed text again, so the field's content decides. `value` is put in as YAML
    // source, so a caller who wants escapes read must include the double quotes.
    RegistrationReply RegisterWith(const std::string& key, const std::string& value) {
        WriteText(Upload(NAME), Signed(WithEntry(mYaml, key, value)));
        return RegisterUpload(NAME, mSettings, *mStore);
    }

    FreshDatabases mDatabases{GetParam()};
    std::string mYaml;
};

TEST_P(HostileTexts, AreRefusedWithTheField) {
    struct Case {
        const char* key;
        std::string value;
        const char* reason;
    };
    // Some values hold raw bytes that are not UTF-8: a lead byte without its follower, or an
    // overlong form. Others spell the character as a YAML escape, so the file itself is plain
    // ASCII and the character appears only once the YAML is read; the check must therefore look at
    // the decoded text. The kernel of 257 characters is one over the limit of 256.
    const Case cases[] = {
        {"Processor", "\"ARM \xff\xfe 4 Core 1500 MHz\"", "Processor is not UTF-8 text"},
        {"Device", "\"Board \xc3(\"", "Device is not UTF-8 text"},
        {"Kernel", "\"6.1\xc0\xaf\"", "Kernel is not UTF-8 text"},
        {"Manufacturer", "\"ARM\\x9b2J\"", "Manufacturer holds a control character"},
        {"OSName", "\"Debian\\u2028GNU\"", "OSName holds a control character"},
        {"Processor", "\"ARM \\u202Eevil 4 Core 1500 MHz\"", "Processor holds a control character"},
        {"Device", "\"\\uFEFFPi\"", "Device holds a control character"},
        {"Device", "\"\\u2066Pi\\u2069\"", "Device holds a control character"},
        {"Kernel", Repeated("\xc3\xa9", 257), "Kernel is longer than 256 characters"},
    };
    for (const Case& c : cases) {
        RegistrationReply reply = RegisterWith(c.key, c.value);
        EXPECT_EQ(reply.status, RegistrationStatus::NotAcceptable) << c.reason << ": " << reply.reason;
        EXPECT_NE(reply.reason.find(c.reason), std::string::npos) << reply.reason;
    }
    EXPECT_EQ(StoredCount(), 0);
}

TEST_P(HostileTexts, TheLengthLimitCountsCharacters) {
    // 200 characters but 400 bytes: a limit of 256 counted in bytes would refuse it. Reading it
    // back shows that neither back end cuts it.
    RegistrationReply reply = RegisterWith("Device", Repeated("\xc3\xa9", 200));
    ASSERT_EQ(reply.status, RegistrationStatus::Registered) << reply.reason;
    ResultRecord stored;
    bool found = false;
    std::string error;
    ASSERT_TRUE(mStore->Find(reply.dbId, stored, found, error)) << error;
    EXPECT_EQ(stored.results.machine.device, Repeated("\xc3\xa9", 200));
}

// The evidence file uploaded beside the results file, on either back end.
class UploadedEvidenceTest : public UploadFixture, public ::testing::WithParamInterface<Backend> {
protected:
    // The text of the saved results is kept because evidence is tied to it by its checksum; a test
    // that saves other results must read mResults again before it makes evidence.
    void SetUp() override {
        UploadFixture::SetUp();
        OpenStore(mDatabases.New());
        SaveUpload(NAME);
        mResults = ReadText(Upload(NAME));
    }

    std::string EvidencePath() const { return Upload(std::string(NAME) + ".json"); }

    // Returns a value, so it can only use EXPECT; after a failure the caller goes on with an empty
    // record.
    ResultRecord Registered(const RegistrationReply& reply) {
        EXPECT_EQ(reply.status, RegistrationStatus::Registered) << reply.reason;
        ResultRecord stored;
        bool found = false;
        std::string error;
        EXPECT_TRUE(mStore->Find(reply.dbId, stored, found, error)) << error;
        EXPECT_TRUE(found);
        return stored;
    }

    FreshDatabases mDatabases{GetParam()};
    std::string mResults;
};

TEST_P(UploadedEvidenceTest, AGoodEvidenceFileIsStoredAndArchivedWithItsResults) {
    // The speed check around a processor and a memory test's runs, each
    // test's runs back to back: the machine's reference.
    nlohmann::ordered_json document = EvidenceFor(mResults, NAME);
    // EvidenceFor() adds the tests in the order of their numbers, so a test's number is also its
    // place in the array.
    document["tests"][static_cast<size_t>(CPU_TEST_INTEGER)]["evidence"] = nlohmann::ordered_json::parse(
        R"({"runs": [{"speed_check": {"before": [{"measure": "processor_speed", "value": 2400.5}], "after": []}}]})");
    document["tests"][static_cast<size_t>(MEMORY_TEST_WRITE)]["evidence"] = nlohmann::ordered_json::parse(
        R"({"runs": [{"speed_check": {"before": [{"measure": "memory_read", "value": 9000}],)"
        R"( "after": [{"measure": "memory_read", "value": 11000}]}}]})");
    document["settings"] = {{"iterations", 3}};
    // Signed only after the last change to the document, since the signature covers it. The text
    // is kept to compare with the archived file.
    std::string evidence = SignedEvidence(document);
    WriteText(EvidencePath(), evidence);
    RegistrationReply reply = RegisterUpload(NAME, mSettings, *mStore);
    ResultRecord stored = Registered(reply);
    EXPECT_TRUE(reply.withEvidence);
    EXPECT_EQ(reply.evidenceNote, "");
    ASSERT_TRUE(stored.evidence.present);
    EXPECT_EQ(stored.evidence.signature, "signed");
    EXPECT_EQ(stored.evidence.processorKinds, "4\u00d7 Cortex-A9 1500 MHz");
    // One noisy test, Sorting, is enough for the whole result not to count as clean.
    EXPECT_FALSE(stored.evidence.clean);
    EXPECT_EQ(stored.evidence.tests[CPU_TEST_SORTING].verdicts, std::vector<std::string>{"noisy"});
    // EvidenceFor() gives test t the values 1000 + t, 1010 + t and 990 + t; the latency test is
    // number 14.
    EXPECT_EQ(stored.evidence.tests[MEMORY_TEST_LATENCY].iterations, (std::vector<double>{1014, 1024, 1004}));
    EXPECT_EQ(stored.evidence.tests[0].placementKinds, std::vector<std::string>{"Cortex-A9"});
    EXPECT_EQ(stored.evidence.reference.processorMops, 2400.5);
    // The mean of the reading before the run, 9000, and the one after it, 11000. The processor has
    // a single reading, which is taken as it is.
    EXPECT_EQ(stored.evidence.reference.memoryReadMBps, 10000);
    EXPECT_TRUE(stored.evidence.reference.backToBack);
    // The store counts every verdict but the program's clean one.
    EXPECT_STREQ(CLEAN_VERDICT, VerdictName(Verdict::Clean));
    // The evidence takes the archived name of its results with .json added, so the two stay side
    // by side.
    std::string archived = mArchive + "/" + std::to_string(reply.dbId) + "-" + NAME;
    EXPECT_EQ(ReadText(archived + ".json"), evidence);
    EXPECT_FALSE(std::filesystem::exists(EvidencePath()));
}

// Evidence that does not hold up is left out with its reason for the log;
// the results register as they would without it, and a file that was read
// goes with them.
TEST_P(UploadedEvidenceTest, EvidenceThatDoesNotHoldUpIsLeftOutWithItsReason) {
    mSettings.archiveDirectory.clear();  // registered files are removed
    // Each made for the results file just saved.
    auto edited = [&] {
        // Altered after signing. Both words have five letters and the JSON stays well formed, so
        // the checksum is what fails.
        std::string text = SignedEvidence(EvidenceFor(mResults, NAME));
        text.replace(text.find("noisy"), 5, "clean");
        return text;
    };
    // The document is made when the returned function is called, not here: mResults is reached
    // through the fixture, so each case is bound to the results file saved just before. `change`
    // is copied because the caller's function is a temporary.
    auto changed = [&](const std::function<void(nlohmann::ordered_json&)>& change) {
        return [=] {
            nlohmann::ordered_json document = EvidenceFor(mResults, NAME);
            change(document);
            return SignedEvidence(document);
        };
    };
    // Properly signed, so the checksum holds and only the tie to the results is wrong. The reason
    // names the file that the document claims to belong to.
    auto boundElsewhere = changed([](nlohmann::ordered_json& document) {
        document["results_checksum"] = std::string(40, 'a');
        document["results_file"] = "BL_1.ox";
    });
    struct Case {
        const char* what;
        std::function<std::string()> contents;
        const char* reason;
        bool read;  // and so put away with the results
    };
    // Apart from the edited, unsigned and huge ones, the documents carry a valid signature, so
    // their content is what is turned down. The huge file, 17 MiB against a limit of 16, is
    // refused without being read and so is the one that stays in the upload directory.
    const Case cases[] = {
        {"edited", edited, "has a checksum that does not match", true},
        {"bound to another results file", boundElsewhere, "it belongs to another results file (BL_1.ox)", true},
        {"unsigned", [&] { return EvidenceFor(mResults, NAME).dump(2); },
         "is unsigned: nothing ties it to this results file", true},
        {"not JSON", [] { return SignedEvidenceText(nlohmann::ordered_json(), vgc23eu48cfjtzcb()); },
         "is not a JSON object", true},
        {"unknown verdict", changed([](nlohmann::ordered_json& d) { d["tests"][2]["verdicts"] = {"splendid"}; }),
         "test 2 has a verdict the program does not give", true},
        {"control character",
         changed([](nlohmann::ordered_json& d) { d["machine"]["processor_kinds"] = "Cortex-A9\x1b[2J"; }),
         "processor_kinds holds a control character", true},
        {"too many values",
         changed([](nlohmann::ordered_json& d) { d["tests"][0]["iterations"] = std::vector<int>(1100000, 1); }),
         "holds more JSON values, or nests them deeper, than an evidence file does", true},
        {"too deep", changed([](nlohmann::ordered_json& d) {
             // Each pass wraps the section in one more object, so it ends a hundred levels deeper.
             for (int level = 0; level < 100; level++) d["machine"] = {{"machine", d["machine"]}};
         }),
         "holds more JSON values, or nests them deeper", true},
        {"huge", [] { return std::string(17 * 1024 * 1024, ' '); }, "is larger than 16 MiB", false},
    };
    double scale = 1;
    for (const Case& c : cases) {
        // The scale rises by one with each case, 1 to 9, so every results file is new; a repeated
        // one would be answered as already stored. mResults is read again before the evidence is
        // made, as the evidence carries its checksum.
        SaveUpload(NAME, ScaledRecord(scale++));
        mResults = ReadText(Upload(NAME));
        WriteText(EvidencePath(), c.contents());
        RegistrationReply reply = RegisterUpload(NAME, mSettings, *mStore);
        ResultRecord stored = Registered(reply);
        EXPECT_FALSE(stored.evidence.present) << c.what;
        EXPECT_FALSE(reply.withEvidence) << c.what;
        EXPECT_NE(reply.evidenceNote.find(c.reason), std::string::npos) << c.what << ": " << reply.evidenceNote;
        // The note begins with the name of the evidence file, so a line in the log says which file
        // it is about.
        EXPECT_EQ(reply.evidenceNote.rfind(std::string(NAME) + ".json ", 0), 0u) << reply.evidenceNote;
        EXPECT_EQ(std::filesystem::exists(EvidencePath()), !c.read) << c.what;
        EXPECT_EQ(RegistrationReplyText(reply).rfind("Success: true\n", 0), 0u) << c.what;
        // Clears the huge file, which was left in place; for the others there is nothing to
        // remove.
        std::filesystem::remove(EvidencePath());
    }
}

TEST_P(UploadedEvidenceTest, WithoutAnEvidenceFileARegistrationIsAsBefore) {
    RegistrationReply reply = RegisterUpload(NAME, mSettings, *mStore);
    ResultRecord stored = Registered(reply);
    EXPECT_FALSE(stored.evidence.present);
    EXPECT_EQ(reply.evidenceNote, "");
    EXPECT_EQ(reply.note, "");
    std::vector<std::string> archived;
    for (const auto& entry : std::filesystem::directory_iterator(mArchive)) {
        archived.push_back(entry.path().filename().string());
    }
    // Comparing the whole listing shows that the results file is there and that no evidence file
    // was made up for it.
    EXPECT_EQ(archived, std::vector<std::string>{std::to_string(reply.dbId) + "-" + NAME});
}

// Runs each of these tests once per back end, with BackendName supplying the ending of the test's
// name. The tests on UploadFixture itself are not repeated and use SQLite alone.
INSTANTIATE_TEST_SUITE_P(Backends, UploadedEvidenceTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

INSTANTIATE_TEST_SUITE_P(Backends, HostileTexts, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);
