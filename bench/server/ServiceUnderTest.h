#pragma once
// The results service run inside a bench program on a loopback port (plain
// HTTP, as behind a reverse proxy), and the figures the service benches
// print.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "html/ChartLibrary.h"
#include "results/Checksum.h"
#include "server/http/ResultsService.h"
#include "server/http/Serve.h"

class ServiceUnderTest {
public:
    // Opens the store and starts serving; false with the reason.
    bool Start(const std::string& connection, const std::string& directory, int threads, std::string& error) {
        Prepare(directory, threads);
        std::unique_ptr<ResultStore> store = OpenResultStore(connection, error);
        return store && Start(std::move(store), directory, threads, error);
    }

    // Serves from `store`; false with the reason.
    bool Start(std::unique_ptr<ResultStore> store, const std::string& directory, int threads, std::string& error) {
        ServerSettings settings = Prepare(directory, threads);
        std::string chartJs;
        if (!ReadChartLibrary(settings.chartJsFile, chartJs, error)) return false;
        mService = std::make_unique<ResultsService>(std::move(store), settings, chartJs);
        mServer = std::make_unique<HttpServer>(ServiceLimits(settings), mService->Handlers());
        mPort = 0;
        if (!mServer->Listen("127.0.0.1", mPort, error)) return false;
        mThread = std::thread([this] { mServer->Run(); });
        return true;
    }
    ~ServiceUnderTest() {
        if (mServer) mServer->Stop();
        if (mThread.joinable()) mThread.join();
    }
    int Port() const { return mPort; }
    const std::string& UploadDirectory() const { return mUploadDirectory; }

private:
    // The settings of a service in `directory`, its directories made.
    ServerSettings Prepare(const std::string& directory, int threads) {
        ServerSettings settings;
        settings.uploadDirectory = directory + "/upload";
        settings.dataDirectory = directory + "/data";
        settings.salt = vgc23eu48cfjtzcb();
        settings.threads = threads;
        settings.chartJsFile = CHART_JS_PATH;
        std::filesystem::create_directories(settings.uploadDirectory);
        std::filesystem::create_directories(settings.ArchiveDirectory());
        mUploadDirectory = settings.uploadDirectory;
        return settings;
    }

    std::unique_ptr<ResultsService> mService;
    std::unique_ptr<HttpServer> mServer;
    std::thread mThread;
    std::string mUploadDirectory;
    int mPort = 0;
};

// The value below which `share` (0..1) of the samples lie (nearest rank).
inline double Percentile(std::vector<double> samples, double share) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    size_t rank = static_cast<size_t>(share * (samples.size() - 1) + 0.5);
    return samples[std::min(rank, samples.size() - 1)];
}

inline void PrintBenchLine(const char* program, const std::string& figure, const char* unit, double value) {
    std::printf("BENCH program=%s figure=%s unit=\"%s\" value=%.3f\n", program, figure.c_str(), unit, value);
}

// A scratch directory for one bench run.
inline std::string MakeScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ombrix-bench-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return mkdtemp(buffer.data()) ? buffer.data() : std::string();
}
