// Opening a store: the connection texts it takes, the reasons it gives when
// it cannot, and that no reason shows the password.

#include <gtest/gtest.h>

#include "server/storage/ConnectionSetting.h"
#include "server/storage/ResultStore.h"
#include "support/PostgresCluster.h"
#include "support/ScratchDirectory.h"

namespace {
const char* const PASSWORD = "Sup3rSecret";

TEST(ConnectionSetting, FindsThePasswordWhereverTheUriHoldsIt) {
    struct Case {
        const char* uri;
        std::vector<std::string> hidden;
    };
    const Case cases[] = {
        {"postgresql://ombrix:pa55word@db.example:5432/results", {"pa55word"}},
        {"postgres://ombrix:p%40ss%2Fw@db/results", {"p%40ss%2Fw", "p@ss/w"}},
        {"postgresql://db/results?user=ombrix&password=hunter2&sslmode=require", {"hunter2"}},
        {"postgresql://ombrix:a:b@db/results", {"a:b"}},
    };
    for (const Case& c : cases) {
        ParsedConnection parsed = ParseConnection(c.uri);
        EXPECT_EQ(parsed.kind, ConnectionKind::Postgres) << c.uri;
        std::string message = "failed for";
        for (const std::string& secret : c.hidden) message += " [" + secret + "]";
        std::string cleaned = CleanMessage(message, parsed.secrets);
        for (const std::string& secret : c.hidden) EXPECT_EQ(cleaned.find(secret), std::string::npos) << cleaned;
        EXPECT_NE(cleaned.find("[***]"), std::string::npos) << cleaned;
    }
    EXPECT_TRUE(ParseConnection("postgresql://ombrix@db/results").secrets.empty());
    EXPECT_EQ(ParseConnection("sqlite:/var/lib/ombrix/results.db").target, "/var/lib/ombrix/results.db");
    EXPECT_EQ(ParseConnection("mysql://db/results").kind, ConnectionKind::Unknown);
    EXPECT_EQ(CleanMessage("ERROR:  relation\n  DETAIL: x\n", {}), "ERROR: relation DETAIL: x");
}

// Opening fails with a one-line reason that never shows the password.
void ExpectRefused(const std::string& connection, const std::string& mentioned) {
    std::string error;
    EXPECT_FALSE(OpenResultStore(connection, error)) << connection;
    EXPECT_FALSE(error.empty()) << connection;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(error.find(PASSWORD), std::string::npos) << error;
    EXPECT_NE(error.find(mentioned), std::string::npos) << error;
}

TEST(OpenResultStore, RefusesWhatItCannotOpenWithAReason) {
    ScratchDirectory scratch;
    WriteFileText(scratch.File("not-a-database"), std::string(4096, 'x'));
    ExpectRefused(std::string("mysql://ombrix:") + PASSWORD + "@db/results", "sqlite:PATH");
    ExpectRefused("sqlite:", "file path");
    ExpectRefused("sqlite:" + scratch.File("missing/results.db"), scratch.File("missing/results.db"));
    ExpectRefused("sqlite:" + scratch.File("not-a-database"), "not a database");
    // libpq repeats a badly encoded password in its message.
    ExpectRefused(std::string("postgresql://ombrix:") + PASSWORD + "%zz@127.0.0.1:1/results", "PostgreSQL");
    ExpectRefused(std::string("postgresql://ombrix:") + PASSWORD + "@127.0.0.1:1/results?connect_timeout=5",
                  "PostgreSQL");
}

TEST(OpenResultStore, RefusesAPostgresDatabaseThatDoesNotExist) {
    PostgresCluster& cluster = PostgresCluster::Shared();
    ASSERT_TRUE(cluster.Ready()) << cluster.Problem();
    ExpectRefused("postgresql://postgres:" + std::string(PASSWORD) + "@127.0.0.1:" + std::to_string(cluster.Port()) +
                      "/no_such_database",
                  "no_such_database");
}
}  // namespace
