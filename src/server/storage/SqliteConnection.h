#pragma once
// The SQLite back end's connection: one database file in WAL mode, so
// readers do not wait for the writer, with a busy timeout for writers, and
// every commit synced. A writing transaction commits only while the path
// still names the file the connection opened, and its write-ahead log the
// one it first saw (an operator may remove or replace either while the
// server runs), and is reported failed when they were changed under it
// meanwhile: a result committed into a file that is gone would be lost at
// the next start.

#include <memory>
#include <string>

#include "server/storage/SqlConnection.h"

std::unique_ptr<SqlConnection> OpenSqliteConnection(const std::string& path, SqlOpening opening, std::string& error);
