/*
 * Runs the store's statements on one SQLite file in write-ahead mode. A statement is translated,
 * prepared once and kept, then bound, stepped and reset on each run. A writing Begin takes the
 * process's writer queue for the file and holds it until Commit succeeds or Rollback is called, so
 * a caller must end what it began. Writing commits also compare the path with the file opened at
 * the start, because a process can go on writing to a file that was deleted or replaced; a
 * mismatch marks the connection broken for good.
 */
#include "server/storage/SqliteConnection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {
// How long a writer waits for another one before giving up.
const int BUSY_TIMEOUT_MS = 30000;
// Pages kept in memory per connection, in KiB (SQLite's default is 2 MiB):
// enough for the indexes a page's queries walk.
const char* const CACHE_SIZE = "PRAGMA cache_size = -16384";
// Every commit reaches the disk before it is reported (SQLite's default in
// Debian's build, set here whatever the build's default).
const char* const SYNCED_COMMITS = "PRAGMA synchronous = FULL";
// The first bytes of every SQLite database file.
const char SQLITE_HEADER[] = "SQLite format 3";

// The file a connection opened, as the path named it then.
struct FileIdentity {
    // An inode number is unique only within its device, so both are needed to name a file.
    dev_t device = 0;
    ino_t inode = 0;
};

// On failure errno tells why; OpenSqliteConnection uses it for its message.
bool IdentityOf(const std::string& path, FileIdentity& identity) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return true;
}

// A new database's file stays empty until its first checkpoint.
bool EmptyOrSqliteHeader(const std::string& path) {
    // Non-blocking, so that a named pipe put in the file's place cannot hold up the commit.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char header[sizeof SQLITE_HEADER] = {};
    ssize_t got = pread(fd, header, sizeof header, 0);
    close(fd);
    if (got == 0) return true;
    // The comparison covers 16 bytes, the 15 characters and the closing zero. A file of 1 to 15
    // bytes fails it, as does a read error (-1).
    return got == static_cast<ssize_t>(sizeof header) && std::memcmp(header, SQLITE_HEADER, sizeof header) == 0;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) { return a.device == b.device && a.inode == b.inode; }

// Empty while `path` still names the file of `opened`, a database file;
// else what became of it.
std::string FileChange(const std::string& path, const FileIdentity& opened) {
    // The header is read last: it finds the case the identity cannot, a file with the same inode
    // but other contents.
    FileIdentity now;
    if (!IdentityOf(path, now)) return "was removed";
    if (!SameFile(now, opened)) return "was replaced by another file";
    if (!EmptyOrSqliteHeader(path)) return "was overwritten";
    return std::string();
}

// The same for the write-ahead log, which holds the commits not yet copied
// into the database file and exists while a connection is open; `seen` is
// set from the first look.
std::string LogChange(const std::string& path, FileIdentity& seen, bool& known) {
    FileIdentity now;
    if (!IdentityOf(path, now)) return "was removed";
    // There is nothing to compare with on the first look, so the log found then becomes the
    // reference for later ones.
    if (!known) {
        seen = now;
        known = true;
    }
    return SameFile(now, seen) ? std::string() : "was replaced by another file";
}

// SQLite numbers its placeholders ?1, ?2, ...; the store writes $1, $2, ...
std::string WithSqlitePlaceholders(const std::string& sql) {
    // "$1" becomes "?1", one character for one, so positions stay valid while the text is changed
    // in place. A number used twice still means the same parameter. A "$" before a digit inside a
    // quoted text would be changed too, so such a value belongs in the parameters.
    std::string translated = sql;
    for (size_t i = 0; i + 1 < translated.size(); i++) {
        if (translated[i] == '$' && std::isdigit(static_cast<unsigned char>(translated[i + 1]))) translated[i] = '?';
    }
    return translated;
}

// One database takes one writer at a time. Writers of this process queue
// here, handed on at once, instead of in SQLite's busy handler, which
// sleeps and retries; writers of other processes still meet the busy
// handler.
std::shared_ptr<std::mutex> WriterQueueOf(const std::string& path) {
    static std::mutex queuesLock;
    static std::map<std::string, std::shared_ptr<std::mutex>> queues;
    std::lock_guard<std::mutex> guard(queuesLock);
    // The first request for a path creates its entry, and connections to that path share one
    // mutex. The key is the path as written: two spellings of one file get two queues, and their
    // writers meet in the busy handler instead.
    std::shared_ptr<std::mutex>& queue = queues[path];
    if (!queue) queue = std::make_shared<std::mutex>();
    return queue;
}

class SqliteConnection : public SqlConnection {
public:
    // Takes over `db`, which the destructor closes.
    SqliteConnection(sqlite3* db, const std::string& path, FileIdentity identity)
        : mDb(db), mPath(path), mIdentity(identity), mWriterQueue(WriterQueueOf(path)) {}
    ~SqliteConnection() override {
        // Statements go first: SQLite keeps a closed connection alive while one of them remains.
        for (auto& entry : mStatements) sqlite3_finalize(entry.second);
        sqlite3_close_v2(mDb);
    }

    SqlDialect Dialect() const override { return SqlDialect::Sqlite; }

    bool Execute(const std::string& sql, const std::vector<SqlValue>& params, std::vector<SqlRow>* rows,
                 std::string& error) override {
        sqlite3_stmt* statement = Prepared(sql, error);
        if (statement == nullptr) return false;
        bool ok = Bind(statement, params, error) && Step(statement, rows, error);
        // Done after failures too. A statement that is not reset can hold its read lock, and it
        // must be reset before it is bound again. A reset keeps the old values, hence the separate
        // clearing.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return ok;
    }

    bool Begin(bool writing, std::string& error) override {
        // Taken before BEGIN IMMEDIATE, which asks SQLite for the write lock at once. The wait for
        // this mutex has no time limit; the wait for another process ends after BUSY_TIMEOUT_MS.
        if (writing) mWriting = std::unique_lock<std::mutex>(*mWriterQueue);
        bool begun = Execute(writing ? "BEGIN IMMEDIATE" : "BEGIN", {}, nullptr, error);
        // InTransaction does not roll back after a failed Begin, so the queue must be left here or
        // later writers would wait forever.
        if (!begun) LeaveWriterQueue();
        return begun;
    }
    bool Commit(std::string& error) override {
        // Noted now, because leaving the queue clears the ownership that marks a writing
        // transaction.
        bool writing = mWriting.owns_lock();
        // A failed commit leaves the transaction open for the caller's rollback.
        if (writing && !StillTheOpenedFile(error)) return false;
        bool committed = Execute("COMMIT", {}, nullptr, error);
        if (committed) LeaveWriterQueue();
        // Changed between the check and the commit: what was committed is lost.
        return committed && (!writing || StillTheOpenedFile(error));
    }
    void Rollback() override {
        // SQLite ends some failed transactions by itself, and after a commit whose second check
        // failed none is open; autocommit is on in both cases and there is nothing to roll back.
        if (!sqlite3_get_autocommit(mDb)) sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
        LeaveWriterQueue();
    }
    bool Broken() const override { return mFileChanged; }

    bool Configure(std::string& error) {
        // Set first, so that the statements below already wait for a lock held by another
        // connection.
        sqlite3_busy_timeout(mDb, BUSY_TIMEOUT_MS);
        if (!Execute(CACHE_SIZE, {}, nullptr, error) || !Execute(SYNCED_COMMITS, {}, nullptr, error)) return false;
        std::vector<SqlRow> mode;
        if (!Execute("PRAGMA journal_mode=WAL", {}, &mode, error)) return false;
        // SQLite answers with the journal mode now in force, and a refused switch need not be an
        // error, so the answer itself has to be checked.
        if (mode.empty() || mode[0].empty() || mode[0][0].AsText() != "wal") {
            error = "cannot switch the database to write-ahead logging";
            return false;
        }
        return true;
    }

private:
    bool StillTheOpenedFile(std::string& error) {
        std::string file = "the database file " + mPath;
        std::string change = FileChange(mPath, mIdentity);
        if (change.empty()) {
            file = "its write-ahead log " + mPath + "-wal";
            change = LogChange(mPath + "-wal", mLogIdentity, mLogKnown);
        }
        if (change.empty()) return true;
        // Not cleared again: even if the path is put right later, this connection stays broken and
        // has to be replaced by a new one.
        mFileChanged = true;
        error = file + " " + change +
                " while the server runs; nothing more is stored until it is back or the server is restarted";
        return false;
    }

    void LeaveWriterQueue() {
        if (mWriting.owns_lock()) mWriting.unlock();
    }

    sqlite3_stmt* Prepared(const std::string& sql, std::string& error) {
        auto found = mStatements.find(sql);
        // The key is the text as the store wrote it, so a repeated statement skips both
        // translation and preparation. The map owns the statement; callers must not finalize it.
        if (found != mStatements.end()) return found->second;
        sqlite3_stmt* statement = nullptr;
        std::string translated = WithSqlitePlaceholders(sql);
        if (sqlite3_prepare_v2(mDb, translated.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            error = std::string("SQLite: ") + sqlite3_errmsg(mDb);
            return nullptr;
        }
        mStatements[sql] = statement;
        return statement;
    }

    bool Bind(sqlite3_stmt* statement, const std::vector<SqlValue>& params, std::string& error) {
        for (size_t i = 0; i < params.size(); i++) {
            // SQLite counts parameters from 1: params[0] is bound to ?1.
            int index = static_cast<int>(i) + 1;
            const SqlValue& value = params[i];
            int rc = SQLITE_OK;
            switch (value.kind) {
            case SqlValue::Kind::Null:
                rc = sqlite3_bind_null(statement, index);
                break;
            case SqlValue::Kind::Integer:
                rc = sqlite3_bind_int64(statement, index, value.integer);
                break;
            case SqlValue::Kind::Real:
                rc = sqlite3_bind_double(statement, index, value.real);
                break;
            case SqlValue::Kind::Text:
                // SQLITE_TRANSIENT makes SQLite take its own copy, so the text need not outlive
                // the call.
                rc = sqlite3_bind_text(statement, index, value.text.data(), static_cast<int>(value.text.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            if (rc != SQLITE_OK) {
                error = std::string("SQLite: ") + sqlite3_errmsg(mDb);
                return false;
            }
        }
        return true;
    }

    bool Step(sqlite3_stmt* statement, std::vector<SqlRow>* rows, std::string& error) {
        for (;;) {
            int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE) return true;
            if (rc != SQLITE_ROW) {
                // Read here, before Execute resets the statement.
                error = std::string("SQLite: ") + sqlite3_errmsg(mDb);
                return false;
            }
            // Without a place for rows the statement is still stepped to its end, so its whole
            // effect takes place.
            if (rows != nullptr) rows->push_back(ReadRow(statement));
        }
    }

    static SqlRow ReadRow(sqlite3_stmt* statement) {
        SqlRow row;
        int columns = sqlite3_column_count(statement);
        for (int c = 0; c < columns; c++) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                row.push_back(SqlValue::Integer(sqlite3_column_int64(statement, c)));
                break;
            case SQLITE_FLOAT:
                row.push_back(SqlValue::Real(sqlite3_column_double(statement, c)));
                break;
            case SQLITE_NULL:
                row.emplace_back();
                break;
            // Text and blobs. The text must be fetched before its size, since fetching may convert
            // the value and change the byte count; taking the size instead of stopping at a zero
            // byte keeps embedded zeros.
            default: {
                const unsigned char* text = sqlite3_column_text(statement, c);
                int size = sqlite3_column_bytes(statement, c);
                row.push_back(SqlValue::Text(std::string(reinterpret_cast<const char*>(text), size)));
            }
            }
        }
        return row;
    }

    sqlite3* mDb;
    std::string mPath;
    FileIdentity mIdentity;
    FileIdentity mLogIdentity;
    bool mLogKnown = false;
    bool mFileChanged = false;
    std::shared_ptr<std::mutex> mWriterQueue;
    // Declared after mWriterQueue and so destroyed before it: a lock still held is released while
    // the mutex exists.
    std::unique_lock<std::mutex> mWriting;
    std::map<std::string, sqlite3_stmt*> mStatements;
};
}  // namespace

std::unique_ptr<SqlConnection> OpenSqliteConnection(const std::string& path, SqlOpening opening, std::string& error) {
    // An in-memory database would be a separate one for each connection of the pool, and there
    // would be no file to watch.
    if (path.empty() || path == ":memory:") {
        error = "the SQLite connection needs a file path (sqlite:PATH)";
        return nullptr;
    }
    sqlite3* db = nullptr;
    // SQLite's own locking of the connection is left out, because one thread at a time uses it.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (opening == SqlOpening::CreateMissing) flags |= SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        error = "cannot open SQLite database " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        // SQLite usually hands out a handle even when opening fails, and it must be closed;
        // closing a null one does nothing.
        sqlite3_close_v2(db);
        return nullptr;
    }
    FileIdentity identity;
    if (!IdentityOf(path, identity)) {
        error = "cannot open SQLite database " + path + ": " + std::strerror(errno);
        sqlite3_close_v2(db);
        return nullptr;
    }
    // From here on the connection owns `db`, so the failure below must not close it again.
    auto connection = std::make_unique<SqliteConnection>(db, path, identity);
    std::string reason;
    if (!connection->Configure(reason)) {
        error = "cannot open SQLite database " + path + ": " + reason;
        return nullptr;
    }
    return connection;
}
