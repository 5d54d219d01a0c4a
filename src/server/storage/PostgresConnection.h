#pragma once
// The PostgreSQL back end's connection, through libpqxx.

#include <memory>
#include <string>
#include <vector>

#include "server/storage/SqlConnection.h"

// `secrets` are cut out of every message the connection gives.
std::unique_ptr<SqlConnection> OpenPostgresConnection(const std::string& uri, const std::vector<std::string>& secrets,
                                                      std::string& error);
