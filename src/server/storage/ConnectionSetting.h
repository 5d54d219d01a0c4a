#pragma once
// The database connection setting: which back end it names, and the secrets
// in it that no message may show.

#include <string>
#include <vector>

enum class ConnectionKind { Unknown, Sqlite, Postgres };

struct ParsedConnection {
    ConnectionKind kind = ConnectionKind::Unknown;
    std::string target;                // the SQLite path, or the whole PostgreSQL URI
    std::vector<std::string> secrets;  // the password as written and decoded, when there is one
    std::string problem;               // why a setting of a known kind cannot be used as written
};

// The kind, target and secrets of a setting. Secrets are found whatever the
// form: a URI (written with its password percent-encoded or not) or a
// key-value setting ("host=... password=... dbname=...").
ParsedConnection ParseConnection(const std::string& connection);

// `message` on one line with every secret replaced by "***".
std::string CleanMessage(const std::string& message, const std::vector<std::string>& secrets);

// The connection setting as it may be shown: its password replaced by "***".
std::string WithoutPassword(const std::string& connection);
