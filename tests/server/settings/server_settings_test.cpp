#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "server/settings/ServerSettings.h"
#include "server/storage/ConnectionSetting.h"
#include "support/ScratchDirectory.h"

namespace {

const char* const SERVER_SETTING_NAMES[] = {
    "OMBRIX_SERVER_LISTEN",
    "OMBRIX_SERVER_CERT_FILE",
    "OMBRIX_SERVER_KEY_FILE",
    "OMBRIX_SERVER_UPLOAD_DIR",
    "OMBRIX_SERVER_DATA_DIR",
    "OMBRIX_SERVER_DATABASE",
    "OMBRIX_SERVER_SALT",
    "OMBRIX_SERVER_UPLOADED",
    "OMBRIX_SERVER_THREADS",
    "OMBRIX_SERVER_CHART_JS",
    "OMBRIX_SERVER_CONNECTIONS_PER_CLIENT",
    "OMBRIX_SERVER_THREADS_PER_CLIENT",
    "OMBRIX_SERVER_CONNECTION_MEMORY",
    "OMBRIX_SERVER_TREADS",  // a misspelt one, set by a test below
};

const std::string SALT(128, 'k');
// The build's public development default.
const char DEVELOPMENT_SALT_TEXT[] =
#include "DevelopmentSalt.inc"
    ;

// The service's settings in the environment for one test: the given ones
// set, all others cleared; the caller's values put back afterwards.
class ServerEnvironment {
public:
    explicit ServerEnvironment(const std::map<std::string, std::string>& values) {
        for (const char* name : SERVER_SETTING_NAMES) {
            if (const char* value = std::getenv(name)) mSaved[name] = value;
            unsetenv(name);
        }
        for (const auto& entry : values) setenv(entry.first.c_str(), entry.second.c_str(), 1);
    }
    ~ServerEnvironment() {
        for (const char* name : SERVER_SETTING_NAMES) unsetenv(name);
        for (const auto& entry : mSaved) setenv(entry.first.c_str(), entry.second.c_str(), 1);
    }

private:
    std::map<std::string, std::string> mSaved;
};

std::map<std::string, std::string> Minimal() {
    return {
        {"OMBRIX_SERVER_UPLOAD_DIR", "/srv/up"}, {"OMBRIX_SERVER_DATA_DIR", "/srv/data"}, {"OMBRIX_SERVER_SALT", SALT}};
}

std::map<std::string, std::string> With(std::map<std::string, std::string> values, const std::string& name,
                                        const std::string& value) {
    values[name] = value;
    return values;
}

}  // namespace

TEST(ServerSettings, DefaultsFillWhatIsNotSet) {
    ServerEnvironment environment(Minimal());
    ServerSettings settings;
    std::string error;
    ASSERT_TRUE(LoadServerSettings("", settings, error)) << error;
    EXPECT_EQ(settings.listenHost, "127.0.0.1");
    EXPECT_EQ(settings.listenPort, 8080);
    EXPECT_FALSE(settings.UsesTls());
    EXPECT_EQ(settings.database, "sqlite:/srv/data/results.sqlite");
    EXPECT_EQ(settings.ArchiveDirectory(), "/srv/data/archive");
    EXPECT_EQ(settings.chartJsFile, "/usr/share/javascript/chart.js/chart.min.js");
    EXPECT_EQ(settings.connectionsPerClient, 32);
    EXPECT_EQ(settings.threadsPerClient, 4) << "a quarter of the 16 threads";
    EXPECT_EQ(settings.connectionMemoryMiB, 256);
    std::string described = DescribeServerSettings(settings);
    EXPECT_EQ(described.find(SALT), std::string::npos) << "the salt is never printed";
}

TEST(ServerSettings, RefusalsNameTheSetting) {
    struct Case {
        std::map<std::string, std::string> values;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "OMBRIX_SERVER_UPLOAD_DIR, OMBRIX_SERVER_DATA_DIR, OMBRIX_SERVER_SALT missing"},
        {With(Minimal(), "OMBRIX_SERVER_SALT", "short"), "OMBRIX_SERVER_SALT must be the 128"},
        {With(Minimal(), "OMBRIX_SERVER_SALT", std::string(127, 'k') + " "), "OMBRIX_SERVER_SALT must be the 128"},
        {With(Minimal(), "OMBRIX_SERVER_LISTEN", "0.0.0.0:8080"), "plain HTTP, which it does only on a loopback"},
        {With(Minimal(), "OMBRIX_SERVER_LISTEN", "127.0.0.1"), "must be ADDRESS:PORT"},
        {With(Minimal(), "OMBRIX_SERVER_LISTEN", "127.0.0.1:70000"), "must be ADDRESS:PORT"},
        {With(Minimal(), "OMBRIX_SERVER_CERT_FILE", "/etc/cert.pem"), "go together"},
        {With(Minimal(), "OMBRIX_SERVER_THREADS", "0"), "OMBRIX_SERVER_THREADS must be"},
        {With(Minimal(), "OMBRIX_SERVER_THREADS", "8x"), "OMBRIX_SERVER_THREADS must be"},
        {With(Minimal(), "OMBRIX_SERVER_CONNECTIONS_PER_CLIENT", "0"), "OMBRIX_SERVER_CONNECTIONS_PER_CLIENT must be"},
        {With(Minimal(), "OMBRIX_SERVER_UPLOADED", "keep"), "OMBRIX_SERVER_UPLOADED must be archive or remove"},
        {With(With(Minimal(), "OMBRIX_SERVER_THREADS", "8"), "OMBRIX_SERVER_THREADS_PER_CLIENT", "9"),
         "OMBRIX_SERVER_THREADS_PER_CLIENT must not be more than OMBRIX_SERVER_THREADS (8)"},
        {With(Minimal(), "OMBRIX_SERVER_CONNECTION_MEMORY", "0"), "OMBRIX_SERVER_CONNECTION_MEMORY must be"},
        {With(Minimal(), "OMBRIX_SERVER_TREADS", "4"), "sets OMBRIX_SERVER_TREADS, which is not a setting"},
    };
    for (const Case& c : cases) {
        ServerEnvironment environment{c.values};
        ServerSettings settings;
        std::string error;
        EXPECT_FALSE(LoadServerSettings("", settings, error)) << c.expected;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

TEST(ServerSettings, TheEnvironmentWinsOverAPrivateFile) {
    ScratchDirectory scratch;
    std::string path = scratch.File("server.conf");
    std::ofstream(path) << "# the service\nOMBRIX_SERVER_UPLOAD_DIR=/from/file\nOMBRIX_SERVER_DATA_DIR = /data\n"
                        << "OMBRIX_SERVER_SALT=" << SALT << "\nOMBRIX_SERVER_UPLOADED=remove\n";
    chmod(path.c_str(), 0640);
    ServerEnvironment environment(std::map<std::string, std::string>{{"OMBRIX_SERVER_DATA_DIR", "/from/environment"}});
    ServerSettings settings;
    std::string error;
    ASSERT_TRUE(LoadServerSettings(path, settings, error)) << error;
    EXPECT_EQ(settings.uploadDirectory, "/from/file");
    EXPECT_EQ(settings.dataDirectory, "/from/environment");
    EXPECT_EQ(settings.salt, SALT);
    EXPECT_FALSE(settings.archiveUploads);
    EXPECT_EQ(settings.ArchiveDirectory(), "");
}

TEST(ServerSettings, AFileOthersCanReadOrThatIsMissingIsRefused) {
    ScratchDirectory scratch;
    std::string path = scratch.File("server.conf");
    std::ofstream(path) << "OMBRIX_SERVER_SALT=" << SALT << "\n";
    chmod(path.c_str(), 0644);
    ServerEnvironment environment(Minimal());
    ServerSettings settings;
    std::string error;
    EXPECT_FALSE(LoadServerSettings(path, settings, error));
    EXPECT_NE(error.find("is readable by other users and holds the checksum salt"), std::string::npos) << error;
    EXPECT_FALSE(LoadServerSettings(scratch.File("absent.conf"), settings, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST(ServerSettings, PasswordsAreNeverShown) {
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://ombrix:s3cret@db.example:5432/results", "postgresql://ombrix:***@db.example:5432/results"},
        {"postgresql://db.example/results?user=o&password=s3cret&sslmode=require",
         "postgresql://db.example/results?user=o&password=***&sslmode=require"},
        {"postgresql://ombrix@db.example/results", "postgresql://ombrix@db.example/results"},
        {"sqlite:/srv/data/results.sqlite", "sqlite:/srv/data/results.sqlite"},
        {"host=db.example password=S3cr3tKV dbname=x", "host=db.example password=*** dbname=x"},
        {"host=db.example password = 'S3 cr\\'3tKV' dbname=x", "host=db.example password = '***' dbname=x"},
        {"postgresql://ombrix:S3cr@t@db.example/results", "postgresql://ombrix:***@db.example/results"},
        {"postgresql://ombrix:S3/cr3t@db.example/results", "postgresql://ombrix:***@db.example/results"},
        {"postgress://ombrix:s3cret@db.example/results", "postgress://ombrix:***@db.example/results"},
    };
    for (const auto& c : cases) EXPECT_EQ(WithoutPassword(c.first), c.second);
}

TEST(ServerSettings, FilesAreCheckedBeforeStarting) {
    ScratchDirectory scratch;
    std::filesystem::create_directory(scratch.File("data"));
    std::filesystem::create_directory(scratch.File("upload"));
    ServerEnvironment environment(With(With(Minimal(), "OMBRIX_SERVER_UPLOAD_DIR", scratch.File("missing")),
                                       "OMBRIX_SERVER_DATA_DIR", scratch.File("data")));
    ServerSettings settings;
    std::string error;
    ASSERT_TRUE(LoadServerSettings("", settings, error)) << error;
    EXPECT_FALSE(CheckServerFiles(settings, error));
    EXPECT_NE(error.find("OMBRIX_SERVER_UPLOAD_DIR"), std::string::npos) << error;

    settings.uploadDirectory = scratch.File("upload");
    settings.certFile = scratch.File("cert.pem");
    settings.keyFile = scratch.File("key.pem");
    std::ofstream(settings.certFile) << "not a certificate\n";
    EXPECT_FALSE(CheckServerFiles(settings, error));
    EXPECT_NE(error.find("the certificate " + settings.certFile + " cannot be used"), std::string::npos) << error;

    settings.certFile.clear();
    settings.keyFile.clear();
    ASSERT_TRUE(CheckServerFiles(settings, error)) << error;
    struct stat info {};
    EXPECT_EQ(stat(settings.ArchiveDirectory().c_str(), &info), 0) << "the archive directory is made";
}

// Settings for CheckServerFiles in a scratch directory: upload and data
// directories apart, the chart library a small file.
class ServerFiles : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"upload", "data"}) std::filesystem::create_directory(mScratch.File(folder));
        mSettings.uploadDirectory = mScratch.File("upload");
        mSettings.dataDirectory = mScratch.File("data");
        mSettings.database = "sqlite:" + mScratch.File("data/results.sqlite");
        mSettings.chartJsFile = mScratch.File("chart.min.js");
        std::ofstream(mSettings.chartJsFile) << "/* chart */";
        mSettings.salt = SALT;
    }

    ScratchDirectory mScratch;
    ServerSettings mSettings;
};

TEST_F(ServerFiles, LayoutsThatLetUploadsReachTheServiceFilesAreRefused) {
    ASSERT_EQ(mkdir(mScratch.File("data/archive").c_str(), 0750), 0);
    ASSERT_EQ(mkdir(mScratch.File("data/archive/incoming").c_str(), 0750), 0);
    ASSERT_EQ(symlink(mScratch.File("data").c_str(), mScratch.File("data-link").c_str()), 0);
    struct Case {
        std::string upload;
        std::string data;
        std::string database;
        const char* reason;
    };
    const std::string upload = mScratch.File("upload"), data = mScratch.File("data");
    const std::string sqlite = "sqlite:" + data + "/results.sqlite";
    const Case cases[] = {
        {data, data, sqlite, "OMBRIX_SERVER_UPLOAD_DIR and OMBRIX_SERVER_DATA_DIR are the same directory"},
        {mScratch.File("data-link"), data, sqlite, "are the same directory"},
        {data + "/archive/incoming", data, sqlite, "OMBRIX_SERVER_UPLOAD_DIR is inside OMBRIX_SERVER_DATA_DIR"},
        {mScratch.Path(), data, sqlite, "OMBRIX_SERVER_DATA_DIR is inside OMBRIX_SERVER_UPLOAD_DIR"},
        {"/", data, sqlite, "OMBRIX_SERVER_UPLOAD_DIR is the root directory"},
        {upload, data, "sqlite:" + upload + "/results.sqlite", "the SQLite database of OMBRIX_SERVER_DATABASE"},
    };
    for (const Case& c : cases) {
        mSettings.uploadDirectory = c.upload;
        mSettings.dataDirectory = c.data;
        mSettings.database = c.database;
        std::string error;
        EXPECT_FALSE(CheckServerFiles(mSettings, error)) << c.upload << " " << c.data;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST_F(ServerFiles, TheChartLibraryMustBeARegularFileOfSensibleSize) {
    ASSERT_EQ(mkfifo(mScratch.File("fifo").c_str(), 0600), 0);
    std::ofstream(mScratch.File("empty.js")).close();
    std::ofstream(mScratch.File("huge.js")).close();
    std::filesystem::resize_file(mScratch.File("huge.js"), 64 * 1024 * 1024);
    const std::pair<std::string, const char*> cases[] = {
        {"/dev/zero", "is not a regular file"},
        {mScratch.File("fifo"), "is not a regular file"},
        {mScratch.Path(), "is not a regular file"},
        {mScratch.File("empty.js"), "is empty"},
        {mScratch.File("huge.js"), "is larger than 8 MiB"},
        {mScratch.File("absent.js"), ": No such file or directory"},
    };
    for (const auto& c : cases) {
        mSettings.chartJsFile = c.first;
        std::string error;
        EXPECT_FALSE(CheckServerFiles(mSettings, error)) << c.first;
        EXPECT_EQ(error.rfind("OMBRIX_SERVER_CHART_JS " + c.first, 0), 0u) << error;
        EXPECT_NE(error.find(c.second), std::string::npos) << error;
    }
}

TEST(ServerSettings, TheDevelopmentSaltIsWarnedOfWithoutShowingIt) {
    ServerSettings settings;
    settings.salt = SALT;
    EXPECT_TRUE(ServerSettingsWarnings(settings).empty());
    settings.salt = DEVELOPMENT_SALT_TEXT;
    std::vector<std::string> warnings = ServerSettingsWarnings(settings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("development salt"), std::string::npos) << warnings[0];
    EXPECT_EQ(warnings[0].find(settings.salt), std::string::npos);
}
