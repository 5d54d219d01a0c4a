#pragma once
// A real PostgreSQL server for the tests, from Debian's postgresql package:
// made with initdb in a fresh temporary directory, listening on a free
// loopback port and on a socket in that directory, started on first use
// and stopped and removed when the test program ends. When the tests run
// as root the server runs as nobody, as PostgreSQL requires.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pqxx/pqxx>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class PostgresCluster {
public:
    // The one server of this test program, started on the first call.
    static PostgresCluster& Shared() {
        static PostgresCluster cluster;
        return cluster;
    }

    // False, with the reason in Problem(), when the server could not start.
    bool Ready() const { return mStarted; }
    const std::string& Problem() const { return mProblem; }
    int Port() const { return mPort; }

    // The connection URI of `database` for the server's superuser.
    std::string Uri(const std::string& database) const {
        return "postgresql://" + std::string(SUPERUSER) + "@127.0.0.1:" + std::to_string(mPort) + "/" + database;
    }

    // A new empty database; its URI, or "" with the reason in `problem`.
    std::string NewDatabase(std::string& problem) {
        if (!mStarted) {
            problem = mProblem;
            return "";
        }
        static std::atomic<int> counter{0};
        std::string name = "ombrix_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        try {
            pqxx::connection admin(Uri("postgres"));
            pqxx::nontransaction create(admin);
            create.exec("CREATE DATABASE " + name);
        } catch (const std::exception& e) {
            problem = std::string("cannot create a test database: ") + e.what();
            return "";
        }
        return Uri(name);
    }

    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

private:
    static constexpr const char* SUPERUSER = "postgres";
    static constexpr uid_t UNPRIVILEGED_ID = 65534;  // nobody / nogroup

    PostgresCluster() {
        mBinaries = ServerBinaries();
        if (mBinaries.empty()) {
            mProblem =
                "PostgreSQL server programs not found in /usr/lib/postgresql/*/bin: install the postgresql package "
                "(tools/install-deps.sh)";
            return;
        }
        if (!MakeDirectory()) return;
        mPort = FreeLoopbackPort();
        std::string data = mDirectory + "/data";
        std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(mPort) + " -k " + mDirectory +
                              " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
        if (!Run({mBinaries + "/initdb", "-D", data, "-U", SUPERUSER, "-A", "trust", "-E", "UTF8", "--locale=C",
                  "--no-sync"},
                 "initdb") ||
            !Run({mBinaries + "/pg_ctl", "-D", data, "-l", mDirectory + "/server.log", "-w", "-t", "120", "-o", options,
                  "start"},
                 "pg_ctl start")) {
            return;
        }
        mStarted = true;
    }

    ~PostgresCluster() {
        if (mStarted)
            Run({mBinaries + "/pg_ctl", "-D", mDirectory + "/data", "-m", "fast", "-w", "stop"}, "pg_ctl stop");
        if (!mDirectory.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(mDirectory, ignored);
        }
    }

    // The bin directory of the newest PostgreSQL installed, or "".
    static std::string ServerBinaries() {
        std::string best;
        int bestVersion = -1;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
            std::string name = entry.path().filename();
            int version = std::atoi(name.c_str());
            if (version > bestVersion && std::filesystem::exists(entry.path() / "bin" / "initdb") &&
                std::filesystem::exists(entry.path() / "bin" / "pg_ctl")) {
                bestVersion = version;
                best = (entry.path() / "bin").string();
            }
        }
        return best;
    }

    static bool RunningAsRoot() { return geteuid() == 0; }

    bool MakeDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ombrix-pg-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr) {
            mProblem = "cannot make a directory for PostgreSQL: " + std::string(std::strerror(errno));
            return false;
        }
        mDirectory = buffer.data();
        if (RunningAsRoot() && chown(mDirectory.c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID) != 0) {
            mProblem = "cannot hand " + mDirectory + " to nobody: " + std::strerror(errno);
            return false;
        }
        return true;
    }

    static int FreeLoopbackPort() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        int port = 0;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port = ntohs(address.sin_port);
        }
        close(fd);
        return port;
    }

    // Runs a server program (as nobody when we are root), its output in a
    // log file of the directory; false with that output when it fails.
    bool Run(std::vector<std::string> command, const std::string& what) {
        if (RunningAsRoot()) {
            std::vector<std::string> prefix = {"/usr/bin/setpriv", "--reuid=" + std::to_string(UNPRIVILEGED_ID),
                                               "--regid=" + std::to_string(UNPRIVILEGED_ID), "--clear-groups", "--"};
            command.insert(command.begin(), prefix.begin(), prefix.end());
        }
        std::string output = mDirectory + "/command.log";
        std::vector<char*> argv;
        for (std::string& word : command) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t child = fork();
        if (child == 0) {
            int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, STDOUT_FILENO);
                dup2(fd, STDERR_FILENO);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::ifstream log(output);
            mProblem = what + " failed: " + std::string(std::istreambuf_iterator<char>(log), {});
            return false;
        }
        return true;
    }

    std::string mBinaries;
    std::string mDirectory;
    int mPort = 0;
    bool mStarted = false;
    std::string mProblem;
};
