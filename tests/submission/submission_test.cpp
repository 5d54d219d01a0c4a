/*
 * Checks how submission settings are loaded and refused, and the parts of an upload that need no
 * server. The fixture empties the environment and gives each test its own home; a test fills in
 * variables, a settings file or both, and LoadSubmitSettings then yields either settings or an
 * error text. The remaining tests cover the display address, uploads that stop early, and the
 * helpers that take a file name, read a registration reply and collect its bytes.
 */
#include "submission/Submission.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "results/Baseline.h"
#include "submission/SubmitSettings.h"
#include "support/EnvironmentGuard.h"
#include "support/ScratchDirectory.h"

namespace {

// Each test gets an empty environment for the settings and a home directory
// of its own.
class SettingsEnvironment : public testing::Test {
protected:
    // Sets just the four required settings; the CA file and the timeouts stay unset, so their
    // defaults show.
    void SetAllInEnvironment() {
        setenv("OMBRIX_FTP_HOST", "ftp.example.test:2121", 1);
        setenv("OMBRIX_FTP_USER", "bench", 1);
        setenv("OMBRIX_FTP_PASSWORD", "pa ss", 1);
        setenv("OMBRIX_WEB_HOST", "results.example.test", 1);
    }
    std::string WriteSettingsFile(const std::string& text, mode_t mode) {
        std::string dir = home.Path() + "/.config/ombrix";
        std::filesystem::create_directories(dir);
        std::string path = dir + "/submit.conf";
        WriteFileText(path, text);
        // Set explicitly because the umask would otherwise decide part of the mode, and the mode
        // is what several tests are about.
        chmod(path.c_str(), mode);
        return path;
    }

    ScratchDirectory home;
    // Must follow home, whose path it uses for HOME. Members are destroyed in reverse order, so
    // the old environment is back before the directory object goes.
    EnvironmentGuard environment{home.Path()};
    SubmitSettings settings;
    std::string error;
};

TEST_F(SettingsEnvironment, EnvironmentAloneIsEnough) {
    SetAllInEnvironment();
    ASSERT_TRUE(LoadSubmitSettings(settings, error)) << error;
    EXPECT_EQ(settings.ftpHost, "ftp.example.test:2121");
    EXPECT_EQ(settings.ftpUser, "bench");
    EXPECT_EQ(settings.ftpPassword, "pa ss");
    EXPECT_EQ(settings.webHost, "results.example.test");
    EXPECT_EQ(settings.caFile, "");
    EXPECT_EQ(settings.connectTimeoutSeconds, 30);
    EXPECT_EQ(settings.transferTimeoutSeconds, 300);
}

// All four missing names appear in one message, so a user need not find them one run at a time;
// the optional settings are not mentioned.
TEST_F(SettingsEnvironment, NothingSetNamesEveryMissingSetting) {
    EXPECT_FALSE(LoadSubmitSettings(settings, error));
    EXPECT_EQ(error,
              "Results submission is not set up: OMBRIX_FTP_HOST, OMBRIX_FTP_USER, OMBRIX_FTP_PASSWORD, "
              "OMBRIX_WEB_HOST missing (set them in the environment or in " +
                  home.Path() + "/.config/ombrix/submit.conf)");
}

// The file shows what the format allows: comments, blank lines and spaces around the equals sign.
// A value is split off at the first one only, so the password s3cr=t stays whole.
TEST_F(SettingsEnvironment, FileFillsWhatTheEnvironmentLeavesOut) {
    WriteSettingsFile(
        "# results service\nOMBRIX_FTP_HOST = files.example.test\n\nOMBRIX_FTP_USER=bench\n"
        "OMBRIX_FTP_PASSWORD=s3cr=t\nOMBRIX_WEB_HOST=from-file.example.test\n"
        "OMBRIX_CA_FILE=/etc/ombrix/ca.pem\n",
        0600);
    // Set in both places: the environment must win over the file.
    setenv("OMBRIX_WEB_HOST", "from-env.example.test", 1);
    ASSERT_TRUE(LoadSubmitSettings(settings, error)) << error;
    EXPECT_EQ(settings.ftpHost, "files.example.test");
    EXPECT_EQ(settings.ftpPassword, "s3cr=t");
    EXPECT_EQ(settings.webHost, "from-env.example.test");
    EXPECT_EQ(settings.caFile, "/etc/ombrix/ca.pem");
}

TEST_F(SettingsEnvironment, FileOthersCanReadIsRefused) {
    // The other required settings are absent too, yet the error is about the mode, so that check
    // comes before the one for missing settings.
    std::string path = WriteSettingsFile("OMBRIX_FTP_PASSWORD=secret\n", 0644);
    EXPECT_FALSE(LoadSubmitSettings(settings, error));
    EXPECT_EQ(error, path +
                         " is readable by other users and holds the FTP password; refusing to use it "
                         "(run: chmod 600 " +
                         path + ")");
    EXPECT_EQ(error.find("secret"), std::string::npos);
}

// Whoever can change the file chooses where the password goes: a file others
// can write, or one of another user, is refused like a readable one.
TEST_F(SettingsEnvironment, FileOthersCanChangeIsRefused) {
    const std::string complete =
        "OMBRIX_FTP_HOST=h\nOMBRIX_FTP_USER=u\nOMBRIX_FTP_PASSWORD=secret\nOMBRIX_WEB_HOST=w\n";
    // Group may write, others may write, and group may read and write. For 0660 both complaints
    // would fit, and the one about changing the file is expected.
    for (mode_t mode : {0620, 0602, 0660}) {
        std::string path = WriteSettingsFile(complete, mode);
        EXPECT_FALSE(LoadSubmitSettings(settings, error)) << std::oct << mode;
        EXPECT_EQ(error, path +
                             " can be changed by other users and holds the FTP password; refusing to use it "
                             "(run: chmod 600 " +
                             path + ")");
    }
    // The same contents load with mode 0600, which proves that the mode alone caused the refusals
    // above.
    std::string path = WriteSettingsFile(complete, 0600);
    ASSERT_TRUE(LoadSubmitSettings(settings, error)) << error;
    if (geteuid() != 0) GTEST_SKIP() << "giving the file to another user needs root";
    ASSERT_EQ(chown(path.c_str(), 4242, 4242), 0);
    // Contents and mode are still acceptable and root could read the file, so only the owner can
    // be the reason.
    EXPECT_FALSE(LoadSubmitSettings(settings, error));
    EXPECT_EQ(error, path + " belongs to another user and holds the FTP password; refusing to use it");
}

// Opening a FIFO for reading normally blocks until a writer appears. No writer ever comes here, so
// a blocking open would hang the test.
TEST_F(SettingsEnvironment, FifoInPlaceOfTheFileIsRefusedWithoutWaiting) {
    std::string dir = home.Path() + "/.config/ombrix";
    std::filesystem::create_directories(dir);
    ASSERT_EQ(mkfifo((dir + "/submit.conf").c_str(), 0600), 0);
    EXPECT_FALSE(LoadSubmitSettings(settings, error));
    EXPECT_EQ(error, dir + "/submit.conf is not a regular file; refusing to use it");
}

// A line break in a value would reach the FTP server as a command of its
// own; the refusal names the setting and never shows the value.
TEST_F(SettingsEnvironment, ValuesWithLineBreaksAreRefused) {
    SetAllInEnvironment();
    setenv("OMBRIX_FTP_USER", "x\r\nDELE f", 1);
    EXPECT_FALSE(LoadSubmitSettings(settings, error));
    EXPECT_EQ(error, "OMBRIX_FTP_USER contains a line break or NUL character; refusing to use it");
    // The environment wins over the file, so both must be removed before the file's values are
    // looked at.
    unsetenv("OMBRIX_FTP_USER");
    unsetenv("OMBRIX_FTP_PASSWORD");
    // A carriage return alone does not end a line of the file; it stays inside the value and has
    // to be refused there.
    WriteSettingsFile("OMBRIX_FTP_USER=u\nOMBRIX_FTP_PASSWORD=a\rDELE f\n", 0600);
    EXPECT_FALSE(LoadSubmitSettings(settings, error));
    EXPECT_EQ(error, "OMBRIX_FTP_PASSWORD contains a line break or NUL character; refusing to use it");
    // The length is given because a string built from the bare literal would end at the NUL: 18
    // bytes for the first line and 24 for the second make 42.
    WriteSettingsFile(std::string("OMBRIX_FTP_USER=u\nOMBRIX_FTP_PASSWORD=a\0b\n", 42), 0600);
    EXPECT_FALSE(LoadSubmitSettings(settings, error));
    EXPECT_EQ(error, "OMBRIX_FTP_PASSWORD contains a line break or NUL character; refusing to use it");
}

TEST_F(SettingsEnvironment, MalformedFileLineIsNamed) {
    // The second line uses a name that is not a setting. The error gives the line number, counted
    // from 1, but not the line's text, which may hold a password.
    std::string path = WriteSettingsFile("OMBRIX_FTP_HOST=a\nFTP_PASS=secret\n", 0600);
    EXPECT_FALSE(LoadSubmitSettings(settings, error));
    EXPECT_EQ(error.rfind(path + " line 2: expected one of the settings", 0), 0u) << error;
    EXPECT_EQ(error.find("secret"), std::string::npos);
}

TEST_F(SettingsEnvironment, TimeoutsComeFromTheEnvironmentAndMustBePositive) {
    SetAllInEnvironment();
    setenv("OMBRIX_CONNECT_TIMEOUT", "2", 1);
    setenv("OMBRIX_TRANSFER_TIMEOUT", "5", 1);
    ASSERT_TRUE(LoadSubmitSettings(settings, error)) << error;
    EXPECT_EQ(settings.connectTimeoutSeconds, 2);
    EXPECT_EQ(settings.transferTimeoutSeconds, 5);
    // Zero, a negative number, trailing letters and plain text all get the same message; "2s"
    // shows that a leading number is not enough.
    for (const char* bad : {"0", "-3", "2s", "soon"}) {
        setenv("OMBRIX_TRANSFER_TIMEOUT", bad, 1);
        EXPECT_FALSE(LoadSubmitSettings(settings, error)) << bad;
        EXPECT_EQ(error, "OMBRIX_TRANSFER_TIMEOUT must be a whole number of seconds greater than 0");
    }
}

// The address is on the host the results were registered with, whatever
// the settings say now.
TEST_F(SettingsEnvironment, DisplayAddressUsesTheRegistrationHostAndPaddedNumber) {
    Baseline b;
    setenv("OMBRIX_WEB_HOST", "today.example.test", 1);
    EXPECT_EQ(b.GetBaselineURL(), "") << "never registered, no address";
    b.mRegisteredWebHost = "results.example.test:8443";
    b.DBId = 1234;
    // Padded to five digits, 42 becomes 00042 and follows 1234 in the id.
    b.filenameSalt = 42;
    EXPECT_EQ(b.GetBaselineURL(), "https://results.example.test:8443/baselines/V10/display.php?id=123400042");
    // Five digits is a minimum width: a longer salt is kept whole, giving 1234123456.
    b.filenameSalt = 123456;
    EXPECT_EQ(b.GetBaselineURL(), "https://results.example.test:8443/baselines/V10/display.php?id=1234123456");
}

// Stands in for curl_easy_init when no handle can be had.
void* NoHandle() { return nullptr; }

// Pins the order of an upload: the settings load and the file is saved, then the transfer fails
// for want of a handle, and registration is not reached, so DBId stays 5.
TEST_F(SettingsEnvironment, UploadWithoutLibcurlHandleFailsBeforeRegistering) {
    SetAllInEnvironment();
    setenv("OMBRIX_FTP_HOST", "127.0.0.1:1", 1);
    ScratchDirectory target;
    Baseline b;
    b.DBId = 5;
    StandInFor<void*()> noHandle(CurlEasyInitSeam(), NoHandle);
    std::vector<std::string> problems;
    testing::internal::CaptureStderr();
    bool uploaded = b.UploadBaseline(target.Path(), problems);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the caller shows the problems";
    EXPECT_FALSE(uploaded);
    EXPECT_EQ(problems, std::vector<std::string>{"Couldn't start the results upload: no libcurl handle"});
    EXPECT_EQ(b.DBId, 5);
    EXPECT_EQ(target.Entries().size(), 1u) << "the saved file stays";
}

// Settings are checked before anything is saved, so unlike the case without a handle no file is
// left behind.
TEST_F(SettingsEnvironment, UploadWithoutSettingsWritesAndSendsNothing) {
    ScratchDirectory target;
    Baseline b;
    std::vector<std::string> problems;
    EXPECT_FALSE(b.UploadBaseline(target.Path(), problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].rfind("Results submission is not set up: ", 0), 0u);
    EXPECT_TRUE(target.Entries().empty());
}

TEST(Submission, StripPathKeepsTheLastComponent) {
    EXPECT_EQ(StripPathOf("/tmp/BL_1.ox"), "BL_1.ox");
    EXPECT_EQ(StripPathOf("BL_1.ox"), "BL_1.ox");
    // A trailing slash leaves an empty name, not the directory's name.
    EXPECT_EQ(StripPathOf("/tmp/"), "");
}

// The numbers are the values expected after the call. Both start at -1, so -1 means the reply did
// not supply that number.
struct ReplyCase {
    const char* reply;
    bool accepted;
    int dbId;
    int filenameSalt;
};

TEST(Submission, RegistrationReplyIsReadWordByWord) {
    // White space of any kind separates the words, and markup around them does not matter. A DBId
    // that is not a number becomes 0 and ends the reading, so the salt after it stays -1 although
    // the reply is accepted. Without "Success: true" neither number is taken, even when both are
    // present.
    const ReplyCase cases[] = {
        {"Success: true DBId: 1234 filenameSalt: 42", true, 1234, 42},
        {"Success: true\nfilenameSalt:\t7\n", true, -1, 7},
        {"<p>Success: true</p> DBId: abc filenameSalt: 42", true, 0, -1},
        {"Success: false DBId: 1234 filenameSalt: 42", false, -1, -1},
        {"", false, -1, -1},
    };
    for (const ReplyCase& c : cases) {
        int dbId = -1;
        int filenameSalt = -1;
        EXPECT_EQ(ParseRegistrationReply(c.reply, dbId, filenameSalt), c.accepted) << c.reply;
        EXPECT_EQ(dbId, c.dbId) << c.reply;
        EXPECT_EQ(filenameSalt, c.filenameSalt) << c.reply;
    }
}

// libcurl may deliver a reply in several pieces, so the callback has to append. It must return
// size times count, here 1 * 5, because libcurl treats any other count as a write error. The 5
// leaves out the array's terminating NUL.
TEST(Submission, WriteCallbackAppendsAndCountsBytes) {
    std::string reply = "Success:";
    char chunk[] = " true";
    EXPECT_EQ(CurlWrite_CallbackFunc_StdString(chunk, 1, 5, &reply), 5u);
    EXPECT_EQ(reply, "Success: true");
}

}  // namespace
