#include "server/http/Serve.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <iostream>
#include <memory>
#include <thread>

#include "html/ChartLibrary.h"
#include "server/http/RequestLog.h"
#include "server/http/ResultsService.h"
#include "server/storage/ConnectionSetting.h"
#include "server/storage/ResultStore.h"

namespace {

// Slow or silent clients must not hold a thread for long.
const time_t READ_TIMEOUT_SECONDS = 10;
const time_t KEEP_ALIVE_SECONDS = 5;
const size_t KEEP_ALIVE_REQUESTS = 1000;
const size_t LARGEST_REQUEST_BODY = 64 * 1024;

// Everything a start needs, checked in the order a reader of the message
// would fix it: settings' files, chart library, database.
std::unique_ptr<ResultStore> OpenEverything(const ServerSettings& settings, std::string& chartJs, std::string& error) {
    if (!CheckServerFiles(settings, error) || !ReadChartLibrary(settings.chartJsFile, chartJs, error)) return nullptr;
    std::unique_ptr<ResultStore> store = OpenResultStore(settings.database, error);
    if (!store) error = "cannot open the database " + WithoutPassword(settings.database) + ": " + error;
    return store;
}

std::unique_ptr<httplib::Server> NewServer(const ServerSettings& settings) {
    if (settings.UsesTls()) {
        return std::make_unique<httplib::SSLServer>(settings.certFile.c_str(), settings.keyFile.c_str());
    }
    return std::make_unique<httplib::Server>();
}

// Blocks SIGTERM and SIGINT in this thread and every thread started after;
// a thread of its own waits for them and stops the server.
sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

std::string Address(const ServerSettings& settings, int port) {
    bool ipv6 = settings.listenHost.find(':') != std::string::npos;
    std::string host = ipv6 ? "[" + settings.listenHost + "]" : settings.listenHost;
    return std::string(settings.UsesTls() ? "https://" : "http://") + host + ":" + std::to_string(port);
}

}  // namespace

bool BindServer(httplib::Server& server, const std::string& host, int& port) {
    // The library listens with a backlog of 5: a burst of new connections
    // would see some dropped and retried a second later. The socket is
    // noted as it is made, and listened on again with the system's limit.
    auto listening = std::make_shared<int>(-1);
    server.set_socket_options([listening](int socket) {
        int on = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        *listening = socket;
    });
    bool bound = port == 0 ? (port = server.bind_to_any_port(host)) > 0 : server.bind_to_port(host, port);
    if (bound && *listening >= 0) listen(*listening, SOMAXCONN);
    return bound;
}

void ConfigureServer(httplib::Server& server, const ServerSettings& settings) {
    int threads = settings.threads;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    server.set_read_timeout(READ_TIMEOUT_SECONDS);
    server.set_keep_alive_timeout(KEEP_ALIVE_SECONDS);
    // The library listens with a short backlog: clients that keep their
    // connection need few new ones. Replies go out at once.
    server.set_keep_alive_max_count(KEEP_ALIVE_REQUESTS);
    server.set_tcp_nodelay(true);
    server.set_payload_max_length(LARGEST_REQUEST_BODY);
    InstallRequestLog(server);
}

int ServeResults(const ServerSettings& settings) {
    sigset_t signals = StopSignals();
    std::string chartJs, error;
    std::unique_ptr<ResultStore> store = OpenEverything(settings, chartJs, error);
    if (!store) {
        std::cerr << "ombrix-server: " << error << "\n";
        return 2;
    }
    std::unique_ptr<httplib::Server> server = NewServer(settings);
    if (!server->is_valid()) {
        std::cerr << "ombrix-server: TLS cannot be set up with " << settings.certFile << " and " << settings.keyFile
                  << "\n";
        return 2;
    }
    ConfigureServer(*server, settings);
    ResultsService service(std::move(store), settings, chartJs);
    service.Mount(*server);

    int port = settings.listenPort;
    if (!BindServer(*server, settings.listenHost, port)) {
        std::cerr << "ombrix-server: cannot listen on " << settings.listenHost << ":" << settings.listenPort << "\n";
        return 2;
    }
    std::thread stopper([&server, signals] {
        int received = 0;
        sigwait(&signals, &received);
        LogServiceLine(std::string("stopping on ") + (received == SIGTERM ? "SIGTERM" : "SIGINT") +
                       ": finishing the requests in flight");
        server->stop();
    });
    LogServiceLine("listening on " + Address(settings, port) + " (results in " + WithoutPassword(settings.database) +
                   ")");
    bool served = server->listen_after_bind();
    // listen_after_bind returns once stop() was called; a failure before
    // that still needs the stopper released.
    if (!served) pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    LogServiceLine("stopped");
    return 0;
}

int CheckConfiguration(const ServerSettings& settings) {
    std::string chartJs, error;
    std::unique_ptr<ResultStore> store = OpenEverything(settings, chartJs, error);
    if (!store) {
        std::cerr << "ombrix-server: " << error << "\n";
        return 2;
    }
    std::cout << DescribeServerSettings(settings) << "database schema version " << store->SchemaVersion() << "\n"
              << "configuration OK\n";
    return 0;
}
