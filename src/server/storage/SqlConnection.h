#pragma once
// The little the result store needs from a database: run a parameterised
// statement and read its rows, inside a transaction or on its own. One
// implementation per back end (SQLite, PostgreSQL); the store's SQL and row
// mapping are written once above it. A connection is used by one thread at a
// time (the pool hands it out).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A value bound to a statement or read from a row. PostgreSQL rows arrive as
// text; the readers convert.
struct SqlValue {
    enum class Kind { Null, Integer, Real, Text };
    Kind kind = Kind::Null;
    int64_t integer = 0;
    double real = 0;
    std::string text;

    static SqlValue Integer(int64_t value);
    static SqlValue Real(double value);
    static SqlValue Text(std::string value);

    int64_t AsInteger() const;
    double AsReal() const;
    std::string AsText() const;
};
using SqlRow = std::vector<SqlValue>;

enum class SqlDialect { Sqlite, Postgres };

class SqlConnection {
public:
    virtual ~SqlConnection() = default;
    virtual SqlDialect Dialect() const = 0;

    // Runs one statement whose placeholders are $1, $2, ... bound to
    // `params` in order; its rows go to `rows` unless that is null.
    virtual bool Execute(const std::string& sql, const std::vector<SqlValue>& params, std::vector<SqlRow>* rows,
                         std::string& error) = 0;

    // A writing transaction takes the database's write lock at once (so two
    // writers never deadlock on an upgrade); a reading one sees one snapshot.
    virtual bool Begin(bool writing, std::string& error) = 0;
    virtual bool Commit(std::string& error) = 0;
    virtual void Rollback() = 0;

    // True once the connection is lost: the pool drops it instead of reusing it.
    virtual bool Broken() const = 0;
};

// Runs `work` (returning true when it succeeded) in one transaction of
// `connection`: commits when it succeeded, rolls back at once when it or the
// commit failed.
template <typename Work>
bool InTransaction(SqlConnection& connection, bool writing, std::string& error, Work work) {
    if (!connection.Begin(writing, error)) return false;
    if (work() && connection.Commit(error)) return true;
    // A failed commit (another process held the database too long) leaves
    // the transaction open: it is ended here, not by the connection's next user.
    connection.Rollback();
    return false;
}

// "$first, $first+1, ...": `count` placeholders of a statement.
std::string Placeholders(size_t first, size_t count);

// Whether opening may create a missing SQLite file: only the first
// connection of a store does; a later one finding the file gone fails
// instead of starting an empty database.
enum class SqlOpening { CreateMissing, ExistingOnly };

// Opens one connection named by a "sqlite:PATH" or "postgresql://..." text;
// nullptr with a one-line reason (never the password) when it cannot.
std::unique_ptr<SqlConnection> OpenSqlConnection(const std::string& connection, std::string& error,
                                                 SqlOpening opening = SqlOpening::CreateMissing);
