#pragma once
// The SQLite back end's connection: one database file in WAL mode, so
// readers do not wait for the writer, with a busy timeout for writers.

#include <memory>
#include <string>

#include "server/storage/SqlConnection.h"

std::unique_ptr<SqlConnection> OpenSqliteConnection(const std::string& path, std::string& error);
