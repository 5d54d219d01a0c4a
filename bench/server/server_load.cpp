// Registrations under load: REGISTRATIONS distinct results files, signed as
// the program signs them, put in the upload directory and registered by
// CLIENTS concurrent clients over loopback. Prints registrations per second,
// the 50th and 99th percentile of the request time, and whether every
// accepted registration was stored.
//
// Usage: bench_server_load sqlite|postgresql [REGISTRATIONS] [CLIENTS]
//        (defaults 2000 and 16; postgresql starts its own server in a
//        temporary directory, as the tests do)
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "SampleRuns.h"
#include "ServiceUnderTest.h"
#include "results/Baseline.h"
#include "results/ServiceAddresses.h"
#include "support/PostgresCluster.h"

namespace {

const char PROGRAM[] = "server_load";
// Each client thread fills one of these for itself, and main holds another that gathers them all.
// Every request adds one time and raises exactly one of the two counts, so the times cover refused
// requests too.
struct Outcome {
    std::vector<double> milliseconds;
    int accepted = 0;
    int refused = 0;
};

// Takes every `step`-th index from `first` on, so clients started at 0 to step - 1 share out all
// indexes without overlap or coordination: with 16 clients, client 3 registers files 3, 19, 35 and
// so on. A client whose `first` is not below `count` sends nothing.
void RegisterShare(int port, int first, int step, int count, Outcome& outcome, std::mutex& lock) {
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    Outcome mine;
    for (int index = first; index < count; index += step) {
        auto start = std::chrono::steady_clock::now();
        auto reply = client.Get((AddressBeforeValue(ROUTE_REGISTRATION) + SampleUploadName(index)).c_str());
        mine.milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // A request that got no response is tested first, as there is then no status to read.
        // Status 200 alone doesn't count as accepted; the body must say so as well.
        bool success = reply && reply->status == 200 && reply->body.find("Success: true") != std::string::npos;
        (success ? mine.accepted : mine.refused)++;
    }
    // Taken once, after the last request, so that clients never wait for each other while they are
    // being timed.
    std::lock_guard<std::mutex> guard(lock);
    outcome.milliseconds.insert(outcome.milliseconds.end(), mine.milliseconds.begin(), mine.milliseconds.end());
    outcome.accepted += mine.accepted;
    outcome.refused += mine.refused;
}

int Fail(const std::string& message) {
    std::cerr << "bench_" << PROGRAM << ": " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string backEnd = argc > 1 ? argv[1] : "";
    int registrations = argc > 2 ? std::atoi(argv[2]) : 2000;
    int clients = argc > 3 ? std::atoi(argv[3]) : 16;
    // Text that isn't a number becomes 0 in atoi and is turned away here by the lower bounds.
    if ((backEnd != "sqlite" && backEnd != "postgresql") || registrations < 1 || clients < 1 || argc > 4) {
        return Fail("usage: bench_server_load sqlite|postgresql [REGISTRATIONS] [CLIENTS]");
    }
    std::string directory = MakeScratchDirectory();
    std::string error;
    std::string connection = "sqlite:" + directory + "/data/results.sqlite";
    if (backEnd == "postgresql") connection = PostgresCluster::Shared().NewDatabase(error);
    if (connection.empty()) return Fail(error);

    ServiceUnderTest service;
    // The client count is also the service's thread setting.
    if (!service.Start(connection, directory, clients, error)) return Fail(error);
    // All files are written before the clock starts, so the figures leave out the cost of making
    // them.
    for (int index = 0; index < registrations; index++) {
        Baseline run = SampleRun(index);
        if (!run.Save(service.UploadDirectory() + "/" + SampleUploadName(index))) return Fail("cannot write the files");
    }

    Outcome outcome;
    std::mutex lock;
    std::vector<std::thread> threads;
    auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < clients; t++) {
        // std::thread copies its arguments, so the shared outcome and lock must be wrapped in
        // std::ref.
        threads.emplace_back(RegisterShare, service.Port(), t, clients, registrations, std::ref(outcome),
                             std::ref(lock));
    }
    // After the joins `outcome` can be read without the lock, and the elapsed time runs to the end
    // of the slowest client.
    for (std::thread& thread : threads) thread.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    int64_t stored = 0;
    // Counts through a store of its own, to set what the database holds against what the replies
    // claimed.
    std::unique_ptr<ResultStore> store = OpenResultStore(connection, error);
    if (!store || !store->Count(ResultFilter(), stored, error)) return Fail(error);

    std::printf("%s, %d registrations from %d clients\n", backEnd.c_str(), registrations, clients);
    std::printf("  accepted %d, refused %d, stored %lld (%s)\n", outcome.accepted, outcome.refused,
                static_cast<long long>(stored), stored == outcome.accepted ? "none lost" : "LOST");
    std::printf("  %.0f registrations/s; p50 %.1f ms, p99 %.1f ms\n", outcome.accepted / seconds,
                Percentile(outcome.milliseconds, 0.5), Percentile(outcome.milliseconds, 0.99));
    PrintBenchLine(PROGRAM, backEnd + "_registrations_per_second", "1/s", outcome.accepted / seconds);
    PrintBenchLine(PROGRAM, backEnd + "_p50", "ms", Percentile(outcome.milliseconds, 0.5));
    PrintBenchLine(PROGRAM, backEnd + "_p99", "ms", Percentile(outcome.milliseconds, 0.99));
    PrintBenchLine(PROGRAM, backEnd + "_lost", "registrations", static_cast<double>(outcome.accepted - stored));
    std::filesystem::remove_all(directory);
    // With 2000 accepted and 1999 stored the bench exits with 1, as it does after a single
    // refusal.
    return stored == outcome.accepted && outcome.refused == 0 ? 0 : 1;
}
