#pragma once
// Running the service: opens the store, listens, serves until SIGTERM or
// SIGINT, then stops as the HTTP layer does (HttpServer.h: requests already
// read are answered, idle and slow connections closed, all within the stop
// deadline) and returns; a quarter of a second after the deadline, handlers
// still running are left and the process ends (their clients are gone). SIGHUP is logged and changes nothing: the settings
// are read at start only, and the log is standard error, with nothing to
// reopen.

#include "server/http/HttpServer.h"
#include "server/settings/ServerSettings.h"

// The HTTP layer's limits as the service runs with them: its deadlines and
// sizes, and the settings' workers and connections per client.
HttpLimits ServiceLimits(const ServerSettings& settings);

// 0 after a clean stop; 2 when the service could not start (the reason is
// on standard error).
int ServeResults(const ServerSettings& settings);

// --check-config: the settings, the files and the database checked as a
// start would, and the settings printed. 0 when all is well, else 2.
int CheckConfiguration(const ServerSettings& settings);
