#pragma once
// Running the service: opens the store, listens, serves until SIGTERM or
// SIGINT, then lets the requests in flight finish and returns.

#include <httplib.h>

#include "server/settings/ServerSettings.h"

// Threads, time-outs, connection reuse and the request log, as the service
// runs with them.
void ConfigureServer(httplib::Server& server, const ServerSettings& settings);

// Binds to host:port (port 0: any free one, set in `port`) with a listen
// backlog fit for bursts of connections. False when it cannot.
bool BindServer(httplib::Server& server, const std::string& host, int& port);

// 0 after a clean stop; 2 when the service could not start (the reason is
// on standard error).
int ServeResults(const ServerSettings& settings);

// --check-config: the settings, the files and the database checked as a
// start would, and the settings printed. 0 when all is well, else 2.
int CheckConfiguration(const ServerSettings& settings);
