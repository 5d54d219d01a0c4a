#pragma once
// Connections handed to one caller at a time: a borrowed connection goes
// back to the idle ones when the borrower is done, unless it broke. The
// server's threads each borrow one per call, so they never share one.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/storage/SqlConnection.h"

class ConnectionPool {
public:
    using Opener = std::function<std::unique_ptr<SqlConnection>(std::string& error)>;

    // Keeps at most `maxIdle` idle connections open.
    ConnectionPool(Opener opener, size_t maxIdle);

    class Lease {
    public:
        Lease(ConnectionPool* pool, std::unique_ptr<SqlConnection> connection);
        Lease(Lease&& other) = default;
        ~Lease();
        explicit operator bool() const { return mConnection != nullptr; }
        SqlConnection* operator->() const { return mConnection.get(); }
        SqlConnection& operator*() const { return *mConnection; }

    private:
        ConnectionPool* mPool;
        std::unique_ptr<SqlConnection> mConnection;
    };

    // An idle connection, or a new one; an empty lease with the reason when
    // none can be opened.
    Lease Borrow(std::string& error);
    // Hands a connection opened elsewhere to the pool.
    void GiveBack(std::unique_ptr<SqlConnection> connection);

private:
    Opener mOpener;
    size_t mMaxIdle;
    std::mutex mMutex;
    std::vector<std::unique_ptr<SqlConnection>> mIdle;
};
