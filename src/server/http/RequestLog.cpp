#include "server/http/RequestLog.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

using Clock = std::chrono::steady_clock;

// Each request is handled start to end by one thread.
thread_local Clock::time_point requestStart;
thread_local bool requestStarted = false;

std::string UtcNow() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// One write per line, so lines of concurrent requests never interleave.
void WriteLine(const std::string& line) {
    std::string whole = UtcNow() + " " + line + "\n";
    ssize_t ignored = write(STDERR_FILENO, whole.data(), whole.size());
    (void)ignored;
}

// The path arrives decoded: a line break or an escape sequence in it must
// not forge a line or reach an operator's terminal.
std::string Printable(const std::string& text) {
    std::string shown = text;
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return shown;
}

std::string Elapsed() {
    if (!requestStarted) return "-";
    double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - requestStart).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", milliseconds);
    return text;
}

}  // namespace

void InstallRequestLog(httplib::Server& server) {
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        requestStart = Clock::now();
        requestStarted = true;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        WriteLine(request.remote_addr + " " + Printable(request.method) + " " + Printable(request.path) + " " +
                  std::to_string(response.status) + " " + Elapsed());
        requestStarted = false;
    });
}

void LogServiceLine(const std::string& text) { WriteLine(text); }
