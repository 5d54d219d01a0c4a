#pragma once
// One line per request on standard error: time (UTC), client address,
// method, path (without the query), status, the time taken from the
// request's first byte to its reply and, for a refusal, why (the reason a
// refused registration was given, or what the HTTP layer refused). Every
// line, the service's own included, is cleaned of what a terminal would act
// on (common/TextCheck).

#include <string>

#include "server/http/HttpMessage.h"

struct RequestLogEntry {
    std::string client;
    std::string method;  // "-" for a request too malformed to have one
    std::string path;    // "-" likewise
    int status = 0;
    double milliseconds = 0;
    std::string note;  // why it was refused, when the reply does not say
};

// The line for a reply about to be sent; a refused registration's reason is
// taken from `response` when the entry has no note.
void LogRequest(RequestLogEntry entry, const HttpResponse& response);

// A line of the service's own (start, stop, problems), in the same form.
void LogServiceLine(const std::string& text);
