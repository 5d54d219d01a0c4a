/*
 * Runs SQL statements over one libpqxx connection; Execute, Begin and Commit turn its exceptions
 * into a false return and an error text with the secrets cut out. Parameters go out as text, and
 * values come back as text or null. Begin opens a transaction that later Execute calls share until
 * Commit or Rollback ends it; with none open, a statement runs on its own. A lost connection sets
 * a flag that stays set and that Broken reports.
 */
#include "server/storage/PostgresConnection.h"

#include <pqxx/pqxx>

#include <cstdio>

#include "server/storage/ConnectionSetting.h"

namespace {
using ReadingTransaction = pqxx::transaction<pqxx::repeatable_read, pqxx::read_only>;

// Parameters go over as text (exact for doubles with 17 digits); the server
// gives each the type its place in the statement calls for.
std::string ParameterText(const SqlValue& value) {
    if (value.kind != SqlValue::Kind::Real) return value.AsText();
    // The longest text, such as -1.7976931348623157e+308 with its 24 characters, fits.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value.real);
    return text;
}

class PostgresConnection : public SqlConnection {
public:
    PostgresConnection(std::unique_ptr<pqxx::connection> connection, std::vector<std::string> secrets)
        : mConnection(std::move(connection)), mSecrets(std::move(secrets)) {}
    ~PostgresConnection() override { mTransaction.reset(); }

    SqlDialect Dialect() const override { return SqlDialect::Postgres; }

    bool Execute(const std::string& sql, const std::vector<SqlValue>& params, std::vector<SqlRow>* rows,
                 std::string& error) override {
        std::vector<std::string> texts;
        std::vector<const char*> values;
        texts.reserve(params.size());
        for (const SqlValue& param : params) texts.push_back(ParameterText(param));
        // Pointers are taken only once texts is complete, as a growing vector could move its
        // strings. Null goes as a null pointer, which keeps it apart from an empty string.
        for (size_t i = 0; i < params.size(); i++) {
            values.push_back(params[i].kind == SqlValue::Kind::Null ? nullptr : texts[i].c_str());
        }
        return Guarded(error, [&] {
            pqxx::result result;
            if (mTransaction) {
                result = mTransaction->exec_params(sql, pqxx::prepare::make_dynamic_params(values));
            } else {
                // Commits by itself, so a later Rollback cannot undo the statement.
                pqxx::nontransaction single(*mConnection);
                result = single.exec_params(sql, pqxx::prepare::make_dynamic_params(values));
            }
            if (rows != nullptr) ReadRows(result, *rows);
        });
    }

    bool Begin(bool writing, std::string& error) override {
        return Guarded(error, [&] {
            if (writing) {
                mTransaction = std::make_unique<pqxx::work>(*mConnection);
            } else {
                // Repeatable read shows every query of the transaction the same snapshot, so
                // figures read one after another agree.
                mTransaction = std::make_unique<ReadingTransaction>(*mConnection);
            }
        });
    }

    bool Commit(std::string& error) override {
        bool ok = Guarded(error, [&] {
            if (mTransaction) mTransaction->commit();
        });
        // Dropped even when the commit failed: a Rollback after it then finds nothing to do, and
        // the connection is free for another transaction.
        mTransaction.reset();
        return ok;
    }

    void Rollback() override {
        if (!mTransaction) return;
        try {
            mTransaction->abort();
        } catch (const std::exception&) {
            // There is no error text to fill here, so a failed abort shows only through Broken().
            mBroken = true;
        }
        mTransaction.reset();
    }

    bool Broken() const override { return mBroken || !mConnection->is_open(); }

private:
    template <typename Work>
    bool Guarded(std::string& error, Work work) {
        try {
            work();
            return true;
        } catch (const pqxx::broken_connection& e) {
            // This handler has to come before the one for std::exception, its base, or a lost
            // connection would pass for a failed statement.
            mBroken = true;
            error = "PostgreSQL connection lost: " + CleanMessage(e.what(), mSecrets);
        } catch (const std::exception& e) {
            error = "PostgreSQL: " + CleanMessage(e.what(), mSecrets);
        }
        return false;
    }

    static void ReadRows(const pqxx::result& result, std::vector<SqlRow>& rows) {
        // Rows are appended to whatever the caller's vector already holds.
        for (const pqxx::row& source : result) {
            SqlRow row;
            for (const pqxx::field& field : source) {
                row.push_back(field.is_null() ? SqlValue() : SqlValue::Text(field.c_str()));
            }
            rows.push_back(std::move(row));
        }
    }

    std::unique_ptr<pqxx::connection> mConnection;
    // Has to end before mConnection, which it works on.
    std::unique_ptr<pqxx::transaction_base> mTransaction;
    std::vector<std::string> mSecrets;
    bool mBroken = false;
};
}  // namespace

std::unique_ptr<SqlConnection> OpenPostgresConnection(const std::string& uri, const std::vector<std::string>& secrets,
                                                      std::string& error) {
    try {
        auto connection = std::make_unique<pqxx::connection>(uri);
        return std::make_unique<PostgresConnection>(std::move(connection), secrets);
    } catch (const std::exception& e) {
        error = "cannot connect to PostgreSQL: " + CleanMessage(e.what(), secrets);
        return nullptr;
    }
}
