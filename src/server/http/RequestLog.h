#pragma once
// One line per request on standard error: time (UTC), client address ("-"
// when the library could not read the request far enough to give it),
// method, path (without the query), status, the time taken and, for a
// refused registration, the reason it was given. Every line, the service's
// own included, is cleaned of what a terminal would act on (common/TextCheck).

#include <httplib.h>

// Installs the log on `server`: a pre-routing handler notes when each
// request began, the logger writes its line when the response is sent.
void InstallRequestLog(httplib::Server& server);

// A line of the service's own (start, stop, problems), in the same form.
void LogServiceLine(const std::string& text);
