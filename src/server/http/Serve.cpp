#include "server/http/Serve.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "html/ChartLibrary.h"
#include "server/http/RequestLog.h"
#include "server/http/ResultsService.h"
#include "server/storage/ConnectionSetting.h"
#include "server/storage/ResultStore.h"

namespace {

// Of the workers, this share is kept for light clients (WorkerPool), unless
// one client may have them all (behind a reverse proxy, every request is
// the proxy's).
const int WORKERS_KEPT_FOR_LIGHT_DIVISOR = 4;

// After the stop deadline, the wait for handlers still running before the
// process ends without them: their clients are gone, and what they were
// doing is left as a crash would leave it (a registration is stored whole
// or not at all; one stored whose file was not yet put away is registered
// again as the same result).
const std::chrono::milliseconds HANDLERS_AFTER_STOP{250};

// Descriptors kept for the database, the uploads and the log.
const rlim_t RESERVED_DESCRIPTORS = 64;
const rlim_t MOST_CONNECTIONS = 100000;

struct SignalName {
    int number;
    const char* name;
};

const SignalName HANDLED_SIGNALS[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

const char* NameOf(int number) {
    for (const SignalName& signal : HANDLED_SIGNALS) {
        if (signal.number == number) return signal.name;
    }
    return "a signal";
}

// Everything a start needs, checked in the order a reader of the message
// would fix it: settings' files, chart library, database.
std::unique_ptr<ResultStore> OpenEverything(const ServerSettings& settings, std::string& chartJs, std::string& error) {
    if (!CheckServerFiles(settings, error) || !ReadChartLibrary(settings.chartJsFile, chartJs, error)) return nullptr;
    std::unique_ptr<ResultStore> store = OpenResultStore(settings.database, error);
    if (!store) error = "cannot open the database " + WithoutPassword(settings.database) + ": " + error;
    return store;
}

// Blocks the handled signals in this thread and every thread started after
// (a thread of its own waits for them); a write to a closed pipe or socket
// is an error, not the end of the process.
sigset_t HandledSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const SignalName& signal : HANDLED_SIGNALS) sigaddset(&signals, signal.number);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return signals;
}

// The connections the process may hold: its open-files limit raised as far
// as it may go, less what the rest of the service needs.
int MostConnections() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
    rlim_t usable = limit.rlim_cur > 2 * RESERVED_DESCRIPTORS ? limit.rlim_cur - RESERVED_DESCRIPTORS : 16;
    return static_cast<int>(std::min(usable, MOST_CONNECTIONS));
}

// Whether the server's Run() has returned, for the thread that stopped it.
struct StopWatch {
    std::mutex lock;
    std::condition_variable changed;
    bool finished = false;
};

// Waits for the handled signals: SIGHUP is logged and changes nothing, the
// others stop `server`, which must be done `longest` after; if it is not,
// the process ends here, without the handlers still running.
void AwaitStop(sigset_t signals, HttpServer& server, std::chrono::milliseconds longest, StopWatch& watch) {
    int received = 0;
    while (sigwait(&signals, &received) == 0 && received == SIGHUP) {
        LogServiceLine(
            "SIGHUP: nothing to reload (the settings are read at start, the log is standard error); still serving");
    }
    LogServiceLine(std::string("stopping on ") + NameOf(received) +
                   ": finishing the requests already read, closing idle and slow connections");
    server.Stop();
    std::unique_lock<std::mutex> guard(watch.lock);
    if (watch.changed.wait_for(guard, longest, [&watch] { return watch.finished; })) return;
    LogServiceLine("stopped, leaving the requests still being handled after the stop deadline");
    std::_Exit(0);
}

std::string Address(const ServerSettings& settings, int port) {
    bool ipv6 = settings.listenHost.find(':') != std::string::npos;
    std::string host = ipv6 ? "[" + settings.listenHost + "]" : settings.listenHost;
    return std::string(settings.UsesTls() ? "https://" : "http://") + host + ":" + std::to_string(port);
}

}  // namespace

HttpLimits ServiceLimits(const ServerSettings& settings) {
    HttpLimits limits;
    limits.workers = settings.threads;
    limits.workersPerClient = settings.threadsPerClient;
    limits.workersKeptForLight =
        settings.threadsPerClient < settings.threads ? settings.threads / WORKERS_KEPT_FOR_LIGHT_DIVISOR : 0;
    limits.connectionsPerClient = settings.connectionsPerClient;
    limits.connectionMemory = static_cast<size_t>(settings.connectionMemoryMiB) * 1024 * 1024;
    return limits;
}

int ServeResults(const ServerSettings& settings) {
    sigset_t signals = HandledSignals();
    std::string chartJs, error;
    std::unique_ptr<ResultStore> store = OpenEverything(settings, chartJs, error);
    if (!store) {
        std::cerr << "ombrix-server: " << error << "\n";
        return 2;
    }
    ResultsService service(std::move(store), settings, chartJs);
    HttpLimits limits = ServiceLimits(settings);
    limits.connections = MostConnections();
    HttpServer server(limits, service.Handlers());
    int port = settings.listenPort;
    if ((settings.UsesTls() && !server.UseTls(settings.certFile, settings.keyFile, error)) ||
        !server.Listen(settings.listenHost, port, error)) {
        std::cerr << "ombrix-server: " << error << "\n";
        return 2;
    }
    StopWatch watch;
    std::thread stopper(AwaitStop, signals, std::ref(server), limits.stop + HANDLERS_AFTER_STOP, std::ref(watch));
    LogServiceLine("listening on " + Address(settings, port) + " (results in " + WithoutPassword(settings.database) +
                   ")");
    server.Run();
    {
        std::lock_guard<std::mutex> guard(watch.lock);
        watch.finished = true;
    }
    watch.changed.notify_all();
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
