#pragma once
// Running the service: opens the store, listens, serves until SIGTERM or
// SIGINT, then lets the requests in flight finish and returns.

#include "server/settings/ServerSettings.h"

// 0 after a clean stop; 2 when the service could not start (the reason is
// on standard error).
int ServeResults(const ServerSettings& settings);

// --check-config: the settings, the files and the database checked as a
// start would, and the settings printed. 0 when all is well, else 2.
int CheckConfiguration(const ServerSettings& settings);
