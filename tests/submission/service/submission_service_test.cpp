// Submission end to end against the loopback results service
// (results_service.py): real FTP and HTTPS transfers, real failures.

#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <sstream>

#include "results/Baseline.h"
#include "results/ResultsFile.h"
#include "submission/Submission.h"
#include "support/EnvironmentGuard.h"
#include "support/ScratchDirectory.h"

namespace {

// Submits real results over FTP and HTTPS to a Python service run as a child process and checks
// both sides of each transfer. The suite starts one service, whose READY line gives the ports and
// certificate path that SetUp turns into environment settings before each test. Tests then save
// and upload a record, compare the local file with the copy under the service's root, and look at
// the numbers and messages left behind. The failure cases change one setting at a time, starting
// again from SetUp's working set.
const int SERVICE_START_SECONDS = 30;
const int SERVICE_STOP_SECONDS = 5;

// One service process per test program; it exits when its standard input
// closes, and the kernel kills it if this process dies first.
class ResultsService {
public:
    // Returns true only after the READY line is parsed, so the ports and certFile are valid from
    // then on. A failed fork or exec also ends here with an error: the pipe reaches end of file
    // and the line comes back empty.
    bool Start(std::string& error) {
        int toService[2];
        int fromService[2];
        // Close-on-exec keeps the child from inheriting the write end of its own input; holding
        // that, it would never see the end of file that tells it to exit.
        if (pipe2(toService, O_CLOEXEC) != 0 || pipe2(fromService, O_CLOEXEC) != 0) {
            error = "pipe failed";
            return false;
        }
        pid_t parent = getpid();
        mPid = fork();
        if (mPid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // If the parent died before prctl took effect no signal would ever come, so compare
            // with the pid taken before the fork.
            if (getppid() != parent) _exit(1);
            // dup2 does not copy the close-on-exec flag, so these two descriptors survive the
            // exec.
            dup2(toService[0], STDIN_FILENO);
            dup2(fromService[1], STDOUT_FILENO);
            execl(OMBRIX_TEST_PYTHON, OMBRIX_TEST_PYTHON, OMBRIX_TEST_SERVICE_SCRIPT, "--root", mRoot.Path().c_str(),
                  "--salt-file", OMBRIX_TEST_SALT_FILE, static_cast<char*>(nullptr));
            // Reached only when execl fails; _exit skips the exit handlers and stdio buffers
            // copied from the test program.
            _exit(127);
        }
        close(toService[0]);
        // With this end still open here, a child that dies early would give no end of file and
        // ReadLine would wait out its whole timeout.
        close(fromService[1]);
        mStdin = toService[1];
        std::string line = ReadLine(fromService[0]);
        close(fromService[0]);
        char cert[4096] = {};
        // The width 4095 leaves room for the terminating NUL in cert. %s stops at white space, so
        // the certificate path must not contain any.
        if (std::sscanf(line.c_str(), "READY ftp=%d https=%d silent=%d closed=%d cert=%4095s", &ftpPort, &httpsPort,
                        &silentPort, &closedPort, cert) != 5) {
            error = "results service did not start (" + std::string(OMBRIX_TEST_PYTHON) +
                    " with pyftpdlib and openssl are needed): '" + line + "'";
            Stop();
            return false;
        }
        certFile = cert;
        return true;
    }

    // Closing the service's input asks it to exit; it then gets 5 * 10 polls of 100 ms, about 5
    // seconds, before SIGKILL. Both members are reset, so a second call, as after a failed Start,
    // does nothing.
    void Stop() {
        if (mStdin >= 0) close(mStdin);
        mStdin = -1;
        if (mPid <= 0) return;
        for (int waited = 0; waited < SERVICE_STOP_SECONDS * 10; waited++) {
            if (waitpid(mPid, nullptr, WNOHANG) == mPid) {
                mPid = -1;
                return;
            }
            usleep(100000);
        }
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
        mPid = -1;
    }

    std::string Uploads() const { return mRoot.File("uploads"); }

    // Nothing useful before Start succeeds. The failure cases use closedPort for a refused
    // connection and silentPort for a timeout.
    int ftpPort = 0, httpsPort = 0, silentPort = 0, closedPort = 0;
    std::string certFile;

private:
    // Reads byte by byte up to the newline, which is dropped. The 30 second limit applies to each
    // byte, not to the line; on timeout, error or end of file the part read so far is returned.
    static std::string ReadLine(int fd) {
        std::string line;
        char c;
        pollfd readable{fd, POLLIN, 0};
        while (poll(&readable, 1, SERVICE_START_SECONDS * 1000) > 0 && read(fd, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

    ScratchDirectory mRoot;
    pid_t mPid = -1;
    int mStdin = -1;
};

std::string Loopback(int port) { return "127.0.0.1:" + std::to_string(port); }

class Submission : public testing::Test {
protected:
    // A start failure is only noted here, and SetUp then fails each test with its text. The
    // service object exists either way, so TearDownTestSuite can use it.
    static void SetUpTestSuite() {
        service = new ResultsService;
        std::string error;
        if (!service->Start(error)) startError = error;
    }
    static void TearDownTestSuite() {
        // ResultsService has no destructor that stops the child, so Stop must come before delete.
        service->Stop();
        delete service;
        service = nullptr;
    }

    // Also called by hand between failure cases, so it must set again whatever a case may change.
    void SetUp() override {
        ASSERT_EQ(startError, "");
        setenv("OMBRIX_FTP_HOST", Loopback(service->ftpPort).c_str(), 1);
        setenv("OMBRIX_FTP_USER", "ombrix", 1);
        setenv("OMBRIX_FTP_PASSWORD", "secret", 1);
        setenv("OMBRIX_WEB_HOST", Loopback(service->httpsPort).c_str(), 1);
        setenv("OMBRIX_CA_FILE", service->certFile.c_str(), 1);
        // Short limits bound the case of the silent server, which would otherwise wait on the
        // defaults of 30 and 300 seconds.
        setenv("OMBRIX_CONNECT_TIMEOUT", "5", 1);
        setenv("OMBRIX_TRANSFER_TIMEOUT", "10", 1);
        record.mArchitecture = "armv7l";
        record.mTimeStamp = 20240615120007ULL;
        record.mTestResults[CPU_TEST_INTEGER] = 1234.5678;
        // 5 and 6 differ from what the service hands out (1001 and 42), so a test can tell whether
        // an upload replaced them.
        record.DBId = 5;
        record.filenameSalt = 6;
    }

    // What went wrong comes back a line each; err holds them joined.
    bool Upload() {
        std::vector<std::string> problems;
        testing::internal::CaptureStderr();
        bool uploaded = record.UploadBaseline(local.Path(), problems);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the caller shows the problems";
        err.clear();
        for (const std::string& problem : problems) err += (err.empty() ? "" : "\n") + problem;
        return uploaded;
    }

    // Gives "" unless there is exactly one file, so a stray second file makes the test fail
    // instead of being picked by chance.
    std::string OnlyLocalFile() {
        std::vector<std::string> names = local.Entries();
        return names.size() == 1 ? names[0] : "";
    }

    static ResultsService* service;
    static std::string startError;
    ScratchDirectory home;
    // Needs home to be constructed already, so it must stay declared after it.
    EnvironmentGuard environment{home.Path()};
    ScratchDirectory local;
    Baseline record;
    std::string err;
};

ResultsService* Submission::service = nullptr;
std::string Submission::startError;

// The service offers no TLS on FTP: the upload asks for it, is refused and
// goes on in plain FTP.
TEST_F(Submission, UploadsRegistersAndSetsTheDisplayAddress) {
    ASSERT_TRUE(Upload()) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(record.DBId, 1001);
    EXPECT_EQ(record.filenameSalt, 42);
    // The id is DBId followed by the salt padded to five digits: 1001 and 00042 give 100100042.
    EXPECT_EQ(record.GetBaselineURL(),
              "https://" + Loopback(service->httpsPort) + "/baselines/V10/display.php?id=100100042");
    EXPECT_FALSE(record.mResultsUploaded) << "the front end decides that";

    std::string name = OnlyLocalFile();
    EXPECT_TRUE(std::regex_match(name, std::regex("BL_20240615120007[0-9]{1,3}\\.ox"))) << name;
    std::string sent = ReadFileText(service->Uploads() + "/" + name);
    EXPECT_EQ(sent, ReadFileText(local.File(name)));
    std::ostringstream out, verifyErr;
    EXPECT_EQ(VerifyResultsFile(local.File(name), out, verifyErr), 0);

    // The next name carries the time stamp the first save wrote.
    std::string savedStamp = std::to_string(record.mTimeStamp);
    ASSERT_TRUE(Upload()) << err;
    EXPECT_EQ(record.DBId, 1002);
    EXPECT_EQ(err, "");
    // The address stays on the host the results were registered with.
    std::string address = record.GetBaselineURL();
    // Changing the setting after registration must not move the address, which belongs to the
    // record.
    setenv("OMBRIX_WEB_HOST", "elsewhere.example.test", 1);
    EXPECT_EQ(record.GetBaselineURL(), address);
    for (const std::string& entry : local.Entries()) {
        if (entry != name) {
            EXPECT_EQ(entry.rfind("BL_" + savedStamp, 0), 0u) << entry;
        }
    }
}

// One setting to change and the complete text expected in err. An empty value means the setting is
// removed; an empty message means the upload fails without reporting a problem.
struct FailureCase {
    const char* what;
    const char* setting;
    std::string value;
    std::string message;
};

TEST_F(Submission, EachFailureReturnsFalseWithItsMessageAndKeepsTheNumbers) {
    const FailureCase cases[] = {
        {"FTP server down", "OMBRIX_FTP_HOST", Loopback(service->closedPort),
         curl_easy_strerror(CURLE_COULDNT_CONNECT)},
        {"wrong FTP password", "OMBRIX_FTP_PASSWORD", "not-the-password", curl_easy_strerror(CURLE_LOGIN_DENIED)},
        {"web server down", "OMBRIX_WEB_HOST", Loopback(service->closedPort),
         curl_easy_strerror(CURLE_COULDNT_CONNECT)},
        {"certificate from no trusted authority", "OMBRIX_CA_FILE", "",
         curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION)},
        {"certificate for another host", "OMBRIX_WEB_HOST", "localhost:" + std::to_string(service->httpsPort),
         curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION)},
        {"registration answers Success: false", "OMBRIX_FTP_USER", "misfiled", ""},
        {"server that never answers", "OMBRIX_WEB_HOST", Loopback(service->silentPort),
         curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)},
    };
    for (const FailureCase& c : cases) {
        SetUp();
        if (c.value.empty()) {
            // Without OMBRIX_CA_FILE the service's own certificate is no longer vouched for, so
            // verification has to fail.
            unsetenv(c.setting);
        } else {
            setenv(c.setting, c.value.c_str(), 1);
        }
        EXPECT_FALSE(Upload()) << c.what;
        EXPECT_EQ(err, c.message) << c.what;
        EXPECT_EQ(record.DBId, 5) << c.what;
        EXPECT_EQ(record.filenameSalt, 6) << c.what;
        EXPECT_FALSE(record.mResultsUploaded) << c.what;
    }
}

// The service itself must reject what the real one would, or the success
// above would prove nothing about the checksum.
TEST_F(Submission, ServiceRejectsAlteredFiles) {
    ASSERT_TRUE(Upload()) << err;
    std::string name = OnlyLocalFile();
    std::string uploaded = service->Uploads() + "/" + name;
    std::string contents = ReadFileText(uploaded);
    // Turns 1234.5678 into 9234.5678: the length and layout stay the same and only the score
    // differs. This relies on the score being written with exactly these digits.
    contents[contents.find("1234.5678")] = '9';
    WriteFileText(uploaded, contents);

    std::string reply;
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    // Asks for registration directly, because another Upload would save and send a fresh,
    // unaltered file.
    std::string address =
        "https://" + Loopback(service->httpsPort) + "/baselines/V10/upload-linux.php?userFile=" + name;
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, service->certFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CurlWrite_CallbackFunc_StdString);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    // The rejection is in the reply's text, not in the transfer, so curl itself must report
    // success.
    EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
    curl_easy_cleanup(curl);
    EXPECT_EQ(reply.rfind("Success: false", 0), 0u) << reply;
}

// A saved results file with its evidence beside it: the evidence goes up
// first in the same session; when it cannot be stored the results are still
// submitted, with a warning.
TEST_F(Submission, EvidenceGoesUpBeforeTheResultsAndItsFailureIsOnlyAWarning) {
    std::string path;
    std::string problem;
    // Saving and submitting are separate steps here so that the evidence file can be put in place
    // between them.
    ASSERT_TRUE(SaveNewResultsFile(record, local.Path(), path, problem)) << problem;
    std::string name = OnlyLocalFile();
    WriteFileText(path + ".json", "{\"schema_version\": 1}\n");
    std::vector<std::string> problems;
    ASSERT_TRUE(record.SubmitResultsFile(path, problems)) << (problems.empty() ? "" : problems[0]);
    // The message is evaluated only when the expectation fails, so problems[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(problems.empty()) << problems[0];
    EXPECT_EQ(ReadFileText(service->Uploads() + "/" + name + ".json"), "{\"schema_version\": 1}\n");
    EXPECT_EQ(ReadFileText(service->Uploads() + "/" + name), ReadFileText(path));

    // A directory where the evidence would go: the server refuses that
    // upload, and only that one.
    ASSERT_TRUE(SaveNewResultsFile(record, local.Path(), path, problem)) << problem;
    // The directory now holds several files, so the name has to come from path and not from
    // OnlyLocalFile.
    std::string second = path.substr(path.rfind('/') + 1);
    WriteFileText(path + ".json", "{}\n");
    ASSERT_EQ(mkdir((service->Uploads() + "/" + second + ".json").c_str(), 0755), 0);
    problems.clear();
    EXPECT_TRUE(record.SubmitResultsFile(path, problems));
    ASSERT_EQ(problems.size(), 1u);
    // Only the start is compared, since the cause of the failure follows it.
    EXPECT_EQ(problems[0].rfind("Warning: the evidence file was not uploaded; the results are submitted without it: ", 0),
              0u)
        << problems[0];
    EXPECT_EQ(ReadFileText(service->Uploads() + "/" + second), ReadFileText(path));
}

}  // namespace
