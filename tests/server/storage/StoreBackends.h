#pragma once
// The two back ends the storage tests run against: an SQLite file in a
// scratch directory, or a fresh database on the tests' PostgreSQL server.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>

#include "server/storage/ResultStore.h"
#include "support/PostgresCluster.h"
#include "support/ScratchDirectory.h"

enum class Backend { Sqlite, Postgres };

inline void PrintTo(Backend backend, std::ostream* out) {
    *out << (backend == Backend::Sqlite ? "SQLite" : "PostgreSQL");
}

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "SQLite" : "PostgreSQL";
}

// Hands out empty databases of one back end; each is gone with the object
// (SQLite) or with the test program's server (PostgreSQL).
class FreshDatabases {
public:
    explicit FreshDatabases(Backend backend) : mBackend(backend) {}

    // The connection text of a new empty database; "" and a failure when
    // none can be made (PostgreSQL missing is a failure, not a skip).
    std::string New() {
        if (mBackend == Backend::Sqlite)
            return "sqlite:" + mScratch.File("results-" + std::to_string(++mCount) + ".db");
        std::string problem;
        std::string uri = PostgresCluster::Shared().NewDatabase(problem);
        if (uri.empty()) ADD_FAILURE() << "no PostgreSQL for this test: " << problem;
        return uri;
    }

private:
    Backend mBackend;
    ScratchDirectory mScratch;
    int mCount = 0;
};
