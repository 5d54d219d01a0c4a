#pragma once
// One line per request on standard error: time (UTC), client address,
// method, path (without the query), status and the time taken.

#include <httplib.h>

// Installs the log on `server`: a pre-routing handler notes when each
// request began, the logger writes its line when the response is sent.
void InstallRequestLog(httplib::Server& server);

// A line of the service's own (start, stop, problems), in the same form.
void LogServiceLine(const std::string& text);
