#include "server/storage/ConnectionPool.h"

ConnectionPool::ConnectionPool(Opener opener, size_t maxIdle) : mOpener(std::move(opener)), mMaxIdle(maxIdle) {}

ConnectionPool::Lease::Lease(ConnectionPool* pool, std::unique_ptr<SqlConnection> connection)
    : mPool(pool), mConnection(std::move(connection)) {}

ConnectionPool::Lease::~Lease() {
    if (mConnection) mPool->GiveBack(std::move(mConnection));
}

ConnectionPool::Lease ConnectionPool::Borrow(std::string& error) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mIdle.empty()) {
            std::unique_ptr<SqlConnection> connection = std::move(mIdle.back());
            mIdle.pop_back();
            return Lease(this, std::move(connection));
        }
    }
    return Lease(this, mOpener(error));
}

void ConnectionPool::GiveBack(std::unique_ptr<SqlConnection> connection) {
    if (!connection || connection->Broken()) return;
    connection->Rollback();  // a borrower that returned mid-transaction leaves nothing open
    std::lock_guard<std::mutex> lock(mMutex);
    if (mIdle.size() < mMaxIdle) mIdle.push_back(std::move(connection));
}
