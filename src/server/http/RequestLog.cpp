#include "server/http/RequestLog.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "common/TextCheck.h"
#include "server/registration/Registration.h"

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

// Everything a line holds passes here. The path arrives decoded: a line
// break, an escape sequence, a C1 control, a separator or a direction
// override in it must not forge a line, reach an operator's terminal or
// turn the line around; bytes that are not UTF-8 are replaced too.
std::string Printable(const std::string& text) { return CleanedText(text); }

// One write per line, so lines of concurrent requests never interleave;
// the whole line is cleaned.
void WriteLine(const std::string& line) {
    std::string whole = UtcNow() + " " + Printable(line) + "\n";
    ssize_t ignored = write(STDERR_FILENO, whole.data(), whole.size());
    (void)ignored;
}

// The library leaves the address empty for a request it could not read.
std::string ClientAddress(const httplib::Request& request) {
    return request.remote_addr.empty() ? "-" : request.remote_addr;
}

// A registration refused says why in its reply; the line says it too.
std::string RefusalNote(const httplib::Response& response) {
    if (response.status < 400) return std::string();
    std::string reason = RefusalReasonInReply(response.body);
    return reason.empty() ? std::string() : " refused: " + reason;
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
        WriteLine(ClientAddress(request) + " " + request.method + " " + request.path + " " +
                  std::to_string(response.status) + " " + Elapsed() + RefusalNote(response));
        requestStarted = false;
    });
}

void LogServiceLine(const std::string& text) { WriteLine(text); }
