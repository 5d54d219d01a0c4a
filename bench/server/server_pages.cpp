// The pages with many stored results: ROWS synthetic results generated in
// the database (200 models, each over its own 10 to 40 kernel versions,
// one of them with its Integer Math 7% lower from its sixth version on),
// then:
// - how far the honest results lie from their model's median, in spreads,
//   against the limits of plausibility, and how many the limits would mark;
// - REQUESTS requests of each page, one at a time over loopback: the
//   changes page from nothing kept until every model's history is (with the
//   requests that took); then, nothing kept again, each processor model's
//   page (first view, which takes its medians and history, and again; over
//   its clean results, the default, and over all), the model as JSON, a
//   result's page (first view of its model's medians, and again), a
//   comparison of four results, the first page of the latest results and
//   the changes page again; the 50th and 99th percentile of the time per page;
// - the steps of the models' histories beyond the noise: the one made, and
//   the share of the others';
// - forged clean files, 5, 50 and 500 at 2, 10 and 0.5 times a model's
//   medians, each flood on a model of its own: how many were marked and how
//   far the model's medians moved, in its honest spread.
//
// Usage: bench_server_pages sqlite|postgresql [ROWS] [REQUESTS]
//        (defaults 1000000 and 200)
#include <httplib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>

#include "GeneratedResults.h"
#include "ServiceUnderTest.h"
#include "server/pages/PageAddresses.h"
#include "server/storage/ModelFigures.h"
#include "server/storage/Plausibility.h"
#include "statistics/MedianInterval.h"
#include "support/PostgresCluster.h"

namespace {

const char PROGRAM[] = "server_pages";
const int PROCESSOR_MODELS = 200;
const int COMPARED = 4;
// A model of 10 kernel versions (500 results, about 300 clean, each):
// enough for a 7% step in figures spread by +-15% to be told from the noise
// every time, after the correction for its 162 tests.
const int STEPPED_MODEL = 186;
const size_t STEP_VERSION = 5;
const double STEP_FACTOR = 0.93;
// The models whose results the spread is measured over.
const int MEASURED_MODELS = 20;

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

void PrintTimes(const char* page, const std::vector<double>& milliseconds, const std::string& backEnd) {
    double p50 = Percentile(milliseconds, 0.5), p99 = Percentile(milliseconds, 0.99);
    std::printf("  %-16s p50 %8.1f ms   p99 %8.1f ms\n", page, p50, p99);
    PrintBenchLine(PROGRAM, backEnd + "_" + page + "_p50", "ms", p50);
    PrintBenchLine(PROGRAM, backEnd + "_" + page + "_p99", "ms", p99);
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Times `requests` requests of the addresses `address(k)` makes.
bool TimePage(httplib::Client& client, const char* page, int requests, const std::function<std::string(int)>& address,
              const std::string& backEnd) {
    std::vector<double> milliseconds;
    for (int k = 0; k < requests; k++) {
        auto start = std::chrono::steady_clock::now();
        auto reply = client.Get(address(k).c_str());
        milliseconds.push_back(Since(start));
        if (!reply || reply->status != 200) {
            std::cerr << page << " " << address(k) << ": " << (reply ? reply->status : 0) << "\n";
            return false;
        }
    }
    PrintTimes(page, milliseconds, backEnd);
    return true;
}

// The changes page from nothing kept: requested until it says no model's
// history is behind its results.
bool TimeChangesFromNothingKept(httplib::Client& client, const std::string& backEnd) {
    std::vector<double> milliseconds;
    for (;;) {
        auto start = std::chrono::steady_clock::now();
        auto reply = client.Get(ChangesAddress(1).c_str());
        milliseconds.push_back(Since(start));
        if (!reply || reply->status != 200) return false;
        if (reply->body.find("id=\"behind\"") == std::string::npos) break;
    }
    double total = 0;
    for (double ms : milliseconds) total += ms;
    std::printf("  changes, from nothing kept: %zu requests, %.1f s in all, the last %.1f ms\n", milliseconds.size(),
                total / 1000, milliseconds.back());
    PrintBenchLine(PROGRAM, backEnd + "_changes_first_requests", "requests", double(milliseconds.size()));
    PrintBenchLine(PROGRAM, backEnd + "_changes_first_seconds", "s", total / 1000);
    return true;
}

// Drops what the store keeps of every model's figures in `tables`.
bool ForgetKept(const std::string& connection, const std::vector<const char*>& tables, std::string& error) {
    std::unique_ptr<SqlConnection> database = OpenSqlConnection(connection, error, SqlOpening::ExistingOnly);
    if (!database) return false;
    for (const char* table : tables) {
        if (!database->Execute(std::string("DELETE FROM ") + table, {}, nullptr, error)) return false;
    }
    return true;
}

// How far honest results lie from their model's median, in spreads, on the
// side where the limit is tighter (faster) and the other, and how many the
// limits would mark; the spreads themselves (MAD of the logs) in percent.
bool MeasureHonestSpread(const std::string& connection, const std::string& backEnd, std::string& error) {
    std::unique_ptr<SqlConnection> database = OpenSqlConnection(connection, error, SqlOpening::ExistingOnly);
    if (!database) return false;
    const std::vector<ModelFigure>& figures = ModelFigures();
    double fastest = 0, slowest = 0, smallestMad = 1e9, largestMad = 0;
    int64_t results = 0, marked = 0;
    for (int m = 0; m < MEASURED_MODELS; m++) {
        std::vector<SqlRow> rows;
        if (!database->Execute("SELECT " + ModelFigureColumns() + " FROM results WHERE processor_model = $1",
                               {SqlValue::Text(GeneratedModelName(m))}, &rows, error)) {
            return false;
        }
        std::vector<FigureScale> scales;
        for (size_t f = 0; f < figures.size(); f++) {
            std::vector<double> values;
            for (const SqlRow& row : rows) values.push_back(row.at(f).AsReal());
            LogScale scale = RobustLogScale(values);
            scales.push_back({scale.centre, scale.spread, int64_t(scale.count)});
            if (!figures[f].judged) continue;
            smallestMad = std::min(smallestMad, scale.spread / 1.4826);
            largestMad = std::max(largestMad, scale.spread / 1.4826);
        }
        for (const SqlRow& row : rows) {
            results++;
            bool outside = false;
            for (size_t f = 0; f < figures.size(); f++) {
                if (!figures[f].judged) continue;
                double better = std::log(row.at(f).AsReal()) - scales[f].centre;
                if (figures[f].lowerIsBetter) better = -better;
                fastest = std::max(fastest, better / scales[f].spread);
                slowest = std::max(slowest, -better / scales[f].spread);
                outside = outside || BeyondLimits(row.at(f).AsReal(), scales[f], figures[f].lowerIsBetter) > 0;
            }
            marked += outside ? 1 : 0;
        }
    }
    std::printf(
        "honest spread over %d models' %lld results: MAD of the logs %.1f%% to %.1f%% by figure; farthest "
        "faster %.2f spreads (limit %.0f), farthest slower %.2f spreads (limit %.0f); %lld would be marked\n",
        MEASURED_MODELS, static_cast<long long>(results), 100 * smallestMad, 100 * largestMad, fastest,
        PLAUSIBLE_FASTER_SPREADS, slowest, PLAUSIBLE_SLOWER_SPREADS, static_cast<long long>(marked));
    PrintBenchLine(PROGRAM, backEnd + "_honest_farthest_faster", "spreads", fastest);
    PrintBenchLine(PROGRAM, backEnd + "_honest_farthest_slower", "spreads", slowest);
    PrintBenchLine(PROGRAM, backEnd + "_honest_marked", "results", double(marked));
    return true;
}

// The steps beyond the noise: the one made, and how many of the others'.
bool CountSteps(ResultStore& store, const std::string& backEnd, std::string& error) {
    ChangeList changes;
    if (!store.Changes(0, 100000, 1e9, changes, error)) return false;
    size_t judged = 0, beyond = 0;
    for (int m = 0; m < PROCESSOR_MODELS; m++) {
        if (m == STEPPED_MODEL) continue;
        ModelVerdicts counts;
        ModelHistory history;
        if (!store.Verdicts(GeneratedModelName(m), counts, error) ||
            !store.History(GeneratedModelName(m), BasisOf(counts), history, error)) {
            return false;
        }
        for (const HistoryDimension& dimension : history.dimensions) {
            for (const HistoryStep& step : dimension.steps) {
                judged++;
                beyond += step.beyondNoise ? 1 : 0;
            }
        }
    }
    for (const ModelChange& change : changes.changes) {
        if (change.processorModel != GeneratedModelName(STEPPED_MODEL)) continue;
        std::string figures;
        for (const ChangedFigure& figure : change.figures) {
            figures += std::string(" ") + ModelFigures()[figure.figure].name + " " + std::to_string(figure.ratio) +
                       " (p " + std::to_string(figure.adjustedP) + ")";
        }
        std::printf("the step made: %s %s %s -> %s:%s\n", change.processorModel.c_str(), change.dimension.c_str(),
                    change.fromVersion.c_str(), change.toVersion.c_str(), figures.c_str());
    }
    std::printf("the other %d models: %zu of %zu steps beyond the noise (%.2f%%); /changes lists %lld steps\n",
                PROCESSOR_MODELS - 1, beyond, judged, 100.0 * double(beyond) / double(judged),
                static_cast<long long>(changes.total));
    PrintBenchLine(PROGRAM, backEnd + "_false_steps_percent", "%", 100.0 * double(beyond) / double(judged));
    return true;
}

std::vector<double> BasisMedians(ResultStore& store, const std::string& model, std::string& error) {
    ModelVerdicts counts;
    ProcessorMedians medians;
    if (!store.Verdicts(model, counts, error) || !store.Medians(model, BasisOf(counts), medians, error)) return {};
    std::vector<double> figures = {medians.cpuTresk, medians.memTresk};
    for (double result : medians.testResults) figures.push_back(result);
    return figures;
}

// Each figure's MAD of the logs over the model's clean results.
std::vector<double> HonestMads(const std::string& connection, const std::string& model, std::string& error) {
    std::unique_ptr<SqlConnection> database = OpenSqlConnection(connection, error, SqlOpening::ExistingOnly);
    std::vector<SqlRow> rows;
    if (!database ||
        !database->Execute("SELECT " + ModelFigureColumns() + " FROM results WHERE processor_model = $1 AND clean = 1",
                           {SqlValue::Text(model)}, &rows, error)) {
        return {};
    }
    std::vector<double> mads;
    for (size_t f = 0; f < ModelFigures().size(); f++) {
        std::vector<double> values;
        for (const SqlRow& row : rows) values.push_back(row.at(f).AsReal());
        mads.push_back(RobustLogScale(values).spread / 1.4826);
    }
    return mads;
}

bool Floods(ResultStore& store, const std::string& connection, std::string& error) {
    struct Flood {
        int count;
        double factor;
    };
    const Flood floods[] = {{5, 2}, {50, 2}, {500, 2}, {5, 10}, {50, 10}, {500, 10}, {5, 0.5}, {50, 0.5}, {500, 0.5}};
    int n = 0;
    for (size_t m = 0; m < std::size(floods); m++) {
        std::string model = GeneratedModelName(int(m));
        std::vector<double> before = BasisMedians(store, model, error);
        std::vector<double> mads = HonestMads(connection, model, error);
        ResultFilter ofModel;
        ofModel.processorModel = model;
        std::vector<ResultRecord> real;
        if (before.empty() || mads.empty() || !store.Latest(ofModel, 0, 1, real, error) || real.empty()) return false;
        int marked = 0;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < floods[m].count; i++) {
            ResultRecord forged = real[0];
            forged.contentHash = "f0" + std::to_string(1000000 + ++n) + std::string(54, 'f');
            forged.results.timeStamp = 20261201000000ULL + uint64_t(n % 28) * 1000000;
            const std::vector<ModelFigure>& figures = ModelFigures();
            for (size_t f = 0; f < figures.size(); f++) {
                double value = before[f] * (1 + 0.001 * (n % 7)) *
                               (figures[f].lowerIsBetter ? 1 / floods[m].factor : floods[m].factor);
                if (figures[f].score != nullptr) {
                    forged.results.*figures[f].score = value;
                } else {
                    forged.results.testResults[figures[f].test] = value;
                }
            }
            forged.evidence = ResultEvidence();
            forged.evidence.present = true;
            forged.evidence.signature = "signed";
            forged.evidence.clean = true;
            for (TestEvidenceRecord& test : forged.evidence.tests) test.verdicts = {"clean"};
            Registration outcome;
            if (!store.Register(forged, outcome, error)) return false;
            marked += forged.implausible ? 1 : 0;
        }
        double seconds = Since(start) / 1000;
        std::vector<double> after = BasisMedians(store, model, error);
        if (after.empty()) return false;
        double largest = 0;
        for (size_t f = 0; f < before.size(); f++)
            largest = std::max(largest, std::fabs(std::log(after[f] / before[f])) / mads[f]);
        std::printf(
            "  %3d forged at %4.1fx: %3d marked; medians moved by at most %.2f of the honest spread (MAD); "
            "%.1f registrations a second\n",
            floods[m].count, floods[m].factor, marked, largest, floods[m].count / seconds);
    }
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
    double fillSeconds = Since(fillStart) / 1000;
    if (!ScaleFromKernelVersion(connection, GeneratedModelName(STEPPED_MODEL), "cpu_integer_math", STEP_FACTOR,
                                STEP_VERSION, error)) {
        return Fail(error);
    }
    if (!MeasureHonestSpread(connection, backEnd, error)) return Fail(error);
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
    // The changes page from nothing kept; then nothing kept again, so that
    // each model's first view takes its medians and its history, and each
    // result's first view its model's medians.
    const std::vector<const char*> medians = {"processor_medians", "processor_clean_medians"};
    const std::vector<const char*> everything = {"processor_medians", "processor_clean_medians", "processor_history",
                                                 "processor_changes"};
    if (!TimeChangesFromNothingKept(client, backEnd) || !ForgetKept(connection, everything, error)) {
        return Fail("the changes page failed " + error);
    }
    auto display = [&](int k) { return DisplayAddress(sample.displayIds[k]); };
    auto model = [&](int k) { return sample.models[k % sample.models.size()]; };
    bool ok = TimePage(
                  client, "processor", requests, [&](int k) { return ProcessorAddress(model(k)); }, backEnd) &&
              TimePage(
                  client, "processor_again", requests, [&](int k) { return ProcessorAddress(model(k)); }, backEnd) &&
              TimePage(
                  client, "processor_all", requests,
                  [&](int k) { return ProcessorAddress(model(k), ResultScope::All); }, backEnd) &&
              TimePage(
                  client, "api_processor", requests, [&](int k) { return ApiProcessorAddress(model(k)); }, backEnd) &&
              ForgetKept(connection, medians, error) && TimePage(client, "display", requests, display, backEnd) &&
              TimePage(client, "display_again", requests, display, backEnd) &&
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
                  client, "latest", requests, [&](int) { return LatestAddress(ResultFilter(), 1); }, backEnd) &&
              TimePage(
                  client, "changes", requests, [&](int) { return ChangesAddress(1); }, backEnd);
    ok = ok && CountSteps(*store, backEnd, error);
    std::printf("forged clean files, each flood on a model of its own:\n");
    ok = ok && Floods(*store, connection, error);
    std::filesystem::remove_all(directory);
    if (!ok && !error.empty()) return Fail(error);
    return ok ? 0 : 1;
}
