// The pages with many stored results: ROWS synthetic results generated in
// the database, then REQUESTS requests of each page, one at a time over
// loopback: the result's page (first and second view), its processor
// model's page (over its clean results, the default, and over all), a
// comparison of four results, and the first page of the latest results. Prints the 50th
// and 99th percentile of the time per page.
//
// Usage: bench_server_pages sqlite|postgresql [ROWS] [REQUESTS]
//        (defaults 1000000 and 200)
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>

#include "GeneratedResults.h"
#include "ServiceUnderTest.h"
#include "server/pages/PageAddresses.h"
#include "support/PostgresCluster.h"

namespace {

const char PROGRAM[] = "server_pages";
const int PROCESSOR_MODELS = 200;
const int COMPARED = 4;

int Fail(const std::string& message) {
    std::cerr << "bench_" << PROGRAM << ": " << message << "\n";
    return 1;
}

struct Sample {
    std::vector<std::string> displayIds;
    std::vector<std::string> models;
};

// Display ids of results picked at random, and every model.
bool PickSample(ResultStore& store, int64_t rows, int requests, Sample& sample, std::string& error) {
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int64_t> anyId(1, rows);
    while (static_cast<int>(sample.displayIds.size()) < requests * COMPARED) {
        ResultRecord record;
        bool found = false;
        if (!store.Find(anyId(random), record, found, error)) return false;
        if (found) sample.displayIds.push_back(DisplayId(record.dbId, record.filenameSalt));
    }
    std::vector<ProcessorSummary> processors;
    if (!store.Processors(processors, error)) return false;
    for (const ProcessorSummary& processor : processors) sample.models.push_back(processor.processorModel);
    return !sample.models.empty();
}

// Times `requests` requests of the addresses `address(k)` makes.
bool TimePage(httplib::Client& client, const char* page, int requests, const std::function<std::string(int)>& address,
              const std::string& backEnd) {
    std::vector<double> milliseconds;
    for (int k = 0; k < requests; k++) {
        auto start = std::chrono::steady_clock::now();
        auto reply = client.Get(address(k).c_str());
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!reply || reply->status != 200) {
            std::cerr << page << " " << address(k) << ": " << (reply ? reply->status : 0) << "\n";
            return false;
        }
    }
    double p50 = Percentile(milliseconds, 0.5), p99 = Percentile(milliseconds, 0.99);
    std::printf("  %-10s p50 %8.1f ms   p99 %8.1f ms\n", page, p50, p99);
    PrintBenchLine(PROGRAM, backEnd + "_" + page + "_p50", "ms", p50);
    PrintBenchLine(PROGRAM, backEnd + "_" + page + "_p99", "ms", p99);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string backEnd = argc > 1 ? argv[1] : "";
    int64_t rows = argc > 2 ? std::atoll(argv[2]) : 1000000;
    int requests = argc > 3 ? std::atoi(argv[3]) : 200;
    if ((backEnd != "sqlite" && backEnd != "postgresql") || rows < COMPARED || requests < 1 || argc > 4) {
        return Fail("usage: bench_server_pages sqlite|postgresql [ROWS] [REQUESTS]");
    }
    std::string directory = MakeScratchDirectory();
    std::string error;
    std::filesystem::create_directories(directory + "/data");
    std::string connection = "sqlite:" + directory + "/data/results.sqlite";
    if (backEnd == "postgresql") connection = PostgresCluster::Shared().NewDatabase(error);
    if (connection.empty()) return Fail(error);

    auto fillStart = std::chrono::steady_clock::now();
    if (!FillWithGeneratedResults(connection, rows, PROCESSOR_MODELS, error)) return Fail(error);
    double fillSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - fillStart).count();
    std::unique_ptr<ResultStore> store = OpenResultStore(connection, error);
    Sample sample;
    if (!store || !PickSample(*store, rows, requests, sample, error)) return Fail(error);

    // What the processor page shows of the first model, over its clean results and over all.
    ModelVerdicts verdicts;
    ProcessorMedians clean, all;
    if (!store->Verdicts(sample.models[0], verdicts, error) ||
        !store->Medians(sample.models[0], ResultScope::Clean, clean, error) ||
        !store->Medians(sample.models[0], ResultScope::All, all, error)) {
        return Fail(error);
    }
    std::printf(
        "%s: %lld results, %lld with evidence, %lld clean; median CPU Tresk %.0f over the clean ones, %.0f "
        "over all; Memory Tresk %.0f and %.0f\n",
        sample.models[0].c_str(), static_cast<long long>(verdicts.resultCount),
        static_cast<long long>(verdicts.withEvidence), static_cast<long long>(verdicts.clean), clean.cpuTresk,
        all.cpuTresk, clean.memTresk, all.memTresk);
    for (const VerdictCount& count : verdicts.verdicts) {
        std::printf("  %s on a test or more: %lld\n", count.verdict.c_str(), static_cast<long long>(count.results));
    }

    ServiceUnderTest service;
    if (!service.Start(connection, directory, 4, error)) return Fail(error);
    httplib::Client client("127.0.0.1", service.Port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    client.set_read_timeout(120);
    std::printf("%s, %lld results (generated in %.0f s), %d requests per page\n", backEnd.c_str(),
                static_cast<long long>(rows), fillSeconds, requests);
    PrintBenchLine(PROGRAM, backEnd + "_fill_seconds", "s", fillSeconds);
    // The first view of a model's result takes its medians over all its
    // results; later views (until its next registration) read them kept.
    auto display = [&](int k) { return DisplayAddress(sample.displayIds[k]); };
    bool ok = TimePage(client, "display", requests, display, backEnd) &&
              TimePage(client, "display_again", requests, display, backEnd) &&
              TimePage(
                  client, "processor", requests,
                  [&](int k) { return ProcessorAddress(sample.models[k % sample.models.size()]); }, backEnd) &&
              TimePage(
                  client, "processor_all", requests,
                  [&](int k) { return ProcessorAddress(sample.models[k % sample.models.size()], ResultScope::All); },
                  backEnd) &&
              TimePage(
                  client, "compare", requests,
                  [&](int k) {
                      std::vector<std::string> ids;
                      for (int c = 0; c < COMPARED; c++) {
                          ids.push_back(sample.displayIds[(k * COMPARED + c) % sample.displayIds.size()]);
                      }
                      return CompareAddress(ids);
                  },
                  backEnd) &&
              TimePage(
                  client, "latest", requests, [&](int) { return LatestAddress(ResultFilter(), 1); }, backEnd);
    std::filesystem::remove_all(directory);
    return ok ? 0 : 1;
}
