#include "server/http/RequestLog.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "common/TextCheck.h"
#include "server/registration/Registration.h"

namespace {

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

// A registration refused says why in its reply; the line says it too.
std::string RefusalNote(const RequestLogEntry& entry, const HttpResponse& response) {
    if (!entry.note.empty()) return " refused: " + entry.note;
    if (response.status < 400) return std::string();
    std::string reason = RefusalReasonInReply(response.body);
    return reason.empty() ? std::string() : " refused: " + reason;
}

std::string Milliseconds(double milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", milliseconds);
    return text;
}

}  // namespace

void LogRequest(RequestLogEntry entry, const HttpResponse& response) {
    WriteLine(entry.client + " " + entry.method + " " + entry.path + " " + std::to_string(entry.status) + " " +
              Milliseconds(entry.milliseconds) + RefusalNote(entry, response));
}

void LogServiceLine(const std::string& text) { WriteLine(text); }
