/*
 * Turns a connection text into an open connection, and converts the values that pass between the
 * store and either back end. Each factory sets the kind and the one member that belongs to it. The
 * readers switch on that kind, so a count reads the same whether it arrives as an integer or as
 * text.
 */
#include "server/storage/SqlConnection.h"

#include <cstdlib>

#include "server/storage/ConnectionSetting.h"
#include "server/storage/PostgresConnection.h"
#include "server/storage/SqliteConnection.h"

std::string Placeholders(size_t first, size_t count) {
    // Placeholders(3, 2) gives "$3, $4"; a count of 0 gives an empty text.
    std::string text;
    for (size_t i = 0; i < count; i++) text += (i ? ", $" : "$") + std::to_string(first + i);
    return text;
}

SqlValue SqlValue::Integer(int64_t value) {
    SqlValue v;
    v.kind = Kind::Integer;
    v.integer = value;
    return v;
}

SqlValue SqlValue::Real(double value) {
    SqlValue v;
    v.kind = Kind::Real;
    v.real = value;
    return v;
}

SqlValue SqlValue::Text(std::string value) {
    SqlValue v;
    v.kind = Kind::Text;
    v.text = std::move(value);
    return v;
}

int64_t SqlValue::AsInteger() const {
    switch (kind) {
    case Kind::Integer:
        return integer;
    case Kind::Real:
        // The fraction is cut off towards zero: 2.9 reads as 2.
        return static_cast<int64_t>(real);
    case Kind::Text:
        // Text that does not start with a number reads as 0, as a null does.
        return std::strtoll(text.c_str(), nullptr, 10);
    case Kind::Null:
        break;
    }
    return 0;
}

double SqlValue::AsReal() const {
    switch (kind) {
    case Kind::Integer:
        return static_cast<double>(integer);
    case Kind::Real:
        return real;
    case Kind::Text:
        return std::strtod(text.c_str(), nullptr);
    case Kind::Null:
        break;
    }
    return 0;
}

std::string SqlValue::AsText() const {
    switch (kind) {
    case Kind::Integer:
        return std::to_string(integer);
    case Kind::Real:
        return std::to_string(real);
    case Kind::Text:
        return text;
    case Kind::Null:
        break;
    }
    return "";
}

std::unique_ptr<SqlConnection> OpenSqlConnection(const std::string& connection, std::string& error,
                                                 SqlOpening opening) {
    ParsedConnection parsed = ParseConnection(connection);
    // The parser's own reason is more exact than the general one at the end, so it goes first.
    if (!parsed.problem.empty()) {
        error = parsed.problem;
        return nullptr;
    }
    switch (parsed.kind) {
    case ConnectionKind::Sqlite:
        return OpenSqliteConnection(parsed.target, opening, error);
    case ConnectionKind::Postgres:
        // `opening` has no part here: it concerns the creation of a missing SQLite file.
        return OpenPostgresConnection(parsed.target, parsed.secrets, error);
    case ConnectionKind::Unknown:
        break;
    }
    error = "unknown database connection: expected sqlite:PATH or postgresql://...";
    return nullptr;
}
