#include "server/registration/Registration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "results/Checksum.h"
#include "results/Submission.h"
#include "results/TestCatalog.h"
#include "support/SavedResults.h"
#include "support/ScratchDirectory.h"

namespace {

const char NAME[] = "BL_20261215120000123.ox";

// An upload directory, a data directory with its archive, and an SQLite
// store, as the service has them.
class UploadFixture : public ::testing::Test {
protected:
    void SetUp() override {
        upload_ = scratch_.File("upload");
        archive_ = scratch_.File("archive");
        std::filesystem::create_directory(upload_);
        std::filesystem::create_directory(archive_);
        std::string error;
        store_ = OpenResultStore("sqlite:" + scratch_.File("results.sqlite"), error);
        ASSERT_TRUE(store_) << error;
        settings_ = {upload_, archive_, vgc23eu48cfjtzcb()};
    }

    std::string Upload(const std::string& name) const { return upload_ + "/" + name; }

    void SaveUpload(const std::string& name, Baseline record = ScaledRecord(1.0)) { SaveRecord(record, Upload(name)); }

    int64_t StoredCount() {
        int64_t count = -1;
        std::string error;
        EXPECT_TRUE(store_->Count(ResultFilter(), count, error)) << error;
        return count;
    }

    ScratchDirectory scratch_;
    std::string upload_;
    std::string archive_;
    std::unique_ptr<ResultStore> store_;
    RegistrationSettings settings_;
};

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

TEST_F(UploadFixture, ARegisteredFileIsStoredAnsweredAndArchived) {
    SaveUpload(NAME);
    std::string contents = ReadText(Upload(NAME));
    RegistrationReply reply = RegisterUpload(NAME, settings_, *store_);
    ASSERT_EQ(reply.status, RegistrationStatus::Registered) << reply.reason;
    EXPECT_EQ(RegistrationHttpStatus(reply), 200);
    EXPECT_GT(reply.dbId, 0);
    EXPECT_GE(reply.filenameSalt, 0);
    EXPECT_LE(reply.filenameSalt, 99999);

    // The program's own reading of the reply finds both numbers.
    int dbId = 0, filenameSalt = -1;
    ASSERT_TRUE(ParseRegistrationReply(RegistrationReplyText(reply), dbId, filenameSalt));
    EXPECT_EQ(dbId, reply.dbId);
    EXPECT_EQ(filenameSalt, reply.filenameSalt);

    ResultRecord stored;
    bool found = false;
    std::string error;
    ASSERT_TRUE(store_->Find(reply.dbId, stored, found, error)) << error;
    ASSERT_TRUE(found);
    EXPECT_EQ(stored.processorModel, "Cortex-A9");
    EXPECT_DOUBLE_EQ(stored.results.testResults[MEMORY_TEST_LATENCY],
                     ScaledRecord(1.0).mTestResults[MEMORY_TEST_LATENCY]);
    EXPECT_DOUBLE_EQ(stored.results.cpuTresk, 1650.5);

    EXPECT_FALSE(std::filesystem::exists(Upload(NAME)));
    EXPECT_EQ(ReadText(archive_ + "/" + std::to_string(reply.dbId) + "-" + NAME), contents);
}

TEST_F(UploadFixture, TheSameFileAgainGetsTheFirstNumbers) {
    SaveUpload(NAME);
    std::string contents = ReadText(Upload(NAME));
    RegistrationReply first = RegisterUpload(NAME, settings_, *store_);
    ASSERT_EQ(first.status, RegistrationStatus::Registered) << first.reason;

    WriteText(Upload("BL_1.ox"), contents);  // uploaded again, under another name
    RegistrationReply second = RegisterUpload("BL_1.ox", settings_, *store_);
    ASSERT_EQ(second.status, RegistrationStatus::Registered) << second.reason;
    EXPECT_EQ(second.stored, Registration::AlreadyStored);
    EXPECT_EQ(second.dbId, first.dbId);
    EXPECT_EQ(second.filenameSalt, first.filenameSalt);
    EXPECT_EQ(StoredCount(), 1);
}

TEST_F(UploadFixture, WithoutAnArchiveARegisteredFileIsRemoved) {
    settings_.archiveDirectory.clear();
    SaveUpload(NAME);
    ASSERT_EQ(RegisterUpload(NAME, settings_, *store_).status, RegistrationStatus::Registered);
    EXPECT_FALSE(std::filesystem::exists(Upload(NAME)));
    EXPECT_TRUE(std::filesystem::is_empty(archive_));
}

TEST_F(UploadFixture, RefusalsSayWhyAndStoreNothing) {
    std::string outside = scratch_.File("elsewhere.ox");
    Baseline original = ScaledRecord(1.0);
    SaveRecord(original, outside);
    std::string valid = ReadText(outside);

    struct Case {
        const char* what;
        std::string name;
        std::function<void()> prepare;
        RegistrationStatus status;
        const char* reason;
    };
    auto tampered = [&] {
        std::string text = valid;
        text.replace(text.find("1650.5"), 6, "9650.5");
        WriteText(Upload(NAME), text);
    };
    auto signedYaml = [&](const std::string& yaml) {
        WriteText(Upload(NAME),
                  yaml + "\nChecksum: " + SaltedResultsFileChecksum(yaml.data(), yaml.size(), vgc23eu48cfjtzcb()));
    };
    auto negativeResult = [&] {
        Baseline forged = ScaledRecord(1.0);
        forged.mTestResults[CPU_TEST_SORTING] = -5;
        SaveRecord(forged, Upload(NAME));
    };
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
    };
    for (const Case& c : cases) {
        std::filesystem::remove(Upload(NAME));
        c.prepare();
        RegistrationReply reply = RegisterUpload(c.name, settings_, *store_);
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_NE(reply.reason.find(c.reason), std::string::npos) << c.what << ": " << reply.reason;
        std::string text = RegistrationReplyText(reply);
        EXPECT_EQ(text, "Success: false\n" + reply.reason + "\n") << c.what;
        EXPECT_EQ(reply.reason.find('\n'), std::string::npos) << c.what;
        EXPECT_NE(RegistrationHttpStatus(reply), 200) << c.what;
    }
    EXPECT_EQ(StoredCount(), 0);
}

TEST_F(UploadFixture, AnotherSaltIsRefused) {
    settings_.salt = std::string(128, 'x');
    SaveUpload(NAME);
    RegistrationReply reply = RegisterUpload(NAME, settings_, *store_);
    EXPECT_EQ(reply.status, RegistrationStatus::NotAcceptable);
    EXPECT_NE(reply.reason.find("the checksum does not match"), std::string::npos) << reply.reason;
    EXPECT_TRUE(std::filesystem::exists(Upload(NAME))) << "a refused upload is left where it was";
    EXPECT_EQ(StoredCount(), 0);
}
