// The result store against both back ends: the same cases for SQLite and
// for a real PostgreSQL server.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

#include "server/storage/ResultSchema.h"
#include "server/storage/ResultStore.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/StoreBackends.h"

namespace {
const char* const DEBIAN = "Debian GNU/Linux 12 (bookworm)";
const char* const UBUNTU = "Ubuntu 24.04.1 LTS";

// Pads n in hexadecimal to 64 digits, so 7 gives 63 zeros and a 7; the buffer has one more place
// for the terminator. The store knows a file by its hash, so two records made with one n count as
// the same file.
std::string HashOf(int n) {
    char text[65];
    std::snprintf(text, sizeof text, "%064x", n);
    return text;
}

// A registration-ready record; `n` makes its hash and figures its own.
ResultRecord SampleRecord(int n, const std::string& model = "Cortex-A72", const std::string& os = DEBIAN,
                          uint64_t timeStamp = 20261215201751) {
    ResultRecord r;
    r.processorModel = model;
    r.contentHash = HashOf(n);
    StoredResults& s = r.results;
    s.path = "BL_" + std::to_string(timeStamp) + ".ox";
    s.timeStamp = timeStamp;
    s.numTestProcesses = 16;
    // The counts 2, 4 and 8 differ so that columns read back in the wrong order would show. The
    // memory of 3000000000 is more than a signed 32-bit integer holds, so a column of that size
    // would not give it back.
    s.machine = {"ARM " + model + " 4 Core 1800 MHz",
                 "Raspberry Pi Ltd",
                 "Raspberry Pi 4 Model B Rev 1.5",
                 os,
                 "6.1.0-rpi7-rpi-v8",
                 "armv7l_linux",
                 2,
                 4,
                 8,
                 1800,
                 3000000000L};
    // The index keeps the figures of one record apart, and the thirds give most records fractions
    // without a finite binary form. For n = 1, test 2 is 1020.333 and so on, which must come back
    // to the last bit.
    for (int i = 0; i < NUM_TESTS; i++) s.testResults[i] = 1000 + 10 * i + n / 3.0;
    for (int i = 0; i < NUM_SIMD_SUBTESTS; i++) s.simdSubResults[i] = 200 + i + n / 7.0;
    for (int i = 0; i < NUM_ENCRYPTION_SUBTESTS; i++) s.encryptionSubResults[i] = 3.0e7 + i + n / 9.0;
    s.cpuTresk = 1650.5 + n / 3.0;
    s.memTresk = 999.25 + n;
    s.checksum = ChecksumStatus::Verified;
    return r;
}

// Compares the floating-point figures exactly, without a tolerance, because the store has to
// return the very value it was given. Evidence and the implausible mark are not compared here;
// tests that need them check them on their own.
void ExpectSameRecord(const ResultRecord& a, const ResultRecord& b) {
    EXPECT_EQ(a.dbId, b.dbId);
    EXPECT_EQ(a.filenameSalt, b.filenameSalt);
    EXPECT_EQ(a.registeredAt, b.registeredAt);
    EXPECT_EQ(a.processorModel, b.processorModel);
    EXPECT_EQ(a.contentHash, b.contentHash);
    const StoredResults& x = a.results;
    const StoredResults& y = b.results;
    EXPECT_EQ(x.path, y.path);
    EXPECT_EQ(x.timeStamp, y.timeStamp);
    EXPECT_EQ(x.numTestProcesses, y.numTestProcesses);
    EXPECT_EQ(x.machine.processor, y.machine.processor);
    EXPECT_EQ(x.machine.manufacturer, y.machine.manufacturer);
    EXPECT_EQ(x.machine.device, y.machine.device);
    EXPECT_EQ(x.machine.os, y.machine.os);
    EXPECT_EQ(x.machine.kernel, y.machine.kernel);
    EXPECT_EQ(x.machine.architecture, y.machine.architecture);
    EXPECT_EQ(x.machine.numSockets, y.machine.numSockets);
    EXPECT_EQ(x.machine.numCores, y.machine.numCores);
    EXPECT_EQ(x.machine.numLogicals, y.machine.numLogicals);
    EXPECT_EQ(x.machine.cpuFrequency, y.machine.cpuFrequency);
    EXPECT_EQ(x.machine.memory, y.machine.memory);
    for (int i = 0; i < NUM_TESTS; i++) EXPECT_EQ(x.testResults[i], y.testResults[i]) << "result " << i;
    for (int i = 0; i < NUM_SIMD_SUBTESTS; i++) EXPECT_EQ(x.simdSubResults[i], y.simdSubResults[i]) << "SIMD " << i;
    for (int i = 0; i < NUM_ENCRYPTION_SUBTESTS; i++)
        EXPECT_EQ(x.encryptionSubResults[i], y.encryptionSubResults[i]) << "encryption " << i;
    EXPECT_EQ(x.cpuTresk, y.cpuTresk);
    EXPECT_EQ(x.memTresk, y.memTresk);
    EXPECT_EQ(x.checksum, y.checksum);
}

// Keeps the order of the records, so comparing the ids also checks how a listing is sorted.
std::vector<int64_t> IdsOf(const std::vector<ResultRecord>& records) {
    std::vector<int64_t> ids;
    for (const ResultRecord& r : records) ids.push_back(r.dbId);
    return ids;
}

// Gives each test an empty database and one open store on it. mConnection is kept so that a test
// can open a second store, or reach behind the store with plain SQL.
class ResultStoreTest : public ::testing::TestWithParam<Backend> {
protected:
    ResultStoreTest() : mDatabases(GetParam()) {}

    void SetUp() override {
        mConnection = mDatabases.New();
        ASSERT_FALSE(mConnection.empty());
        store = Open(mConnection);
        ASSERT_TRUE(store);
    }

    // Reports a failure without ending the test, since a function returning a value cannot use
    // ASSERT. The caller gets a null pointer then and has to check it before use.
    std::unique_ptr<ResultStore> Open(const std::string& connection) {
        std::string error;
        std::unique_ptr<ResultStore> opened = OpenResultStore(connection, error);
        EXPECT_TRUE(opened) << error;
        return opened;
    }

    // Registers `record` as new; its dbId.
    int64_t Stored(ResultRecord record) { return StoredRecord(record).dbId; }

    // Registers `record` as new; the record as stored.
    ResultRecord StoredRecord(ResultRecord record) {
        // Starts as the opposite of what is expected, so a Register that left it untouched would
        // fail the check below.
        Registration outcome = Registration::AlreadyStored;
        std::string error;
        EXPECT_TRUE(store->Register(record, outcome, error)) << error;
        EXPECT_EQ(outcome, Registration::Stored);
        // The parameter is a copy that Register completes with the id, salt, time and judgement,
        // so the caller's own record stays as it was and the completed one is returned.
        return record;
    }

    // Winds the database back with `statements`, as an older server left
    // it, and opens it again: the migrations since then run.
    void ReopenedAfter(std::initializer_list<const char*> statements) {
        // The store is closed first, so that it neither holds the tables nor keeps anything about
        // them while their shape changes.
        store.reset();
        {
            // The block ends the plain connection before the store opens the database again and
            // changes the same tables.
            std::string error;
            std::unique_ptr<SqlConnection> connection = OpenSqlConnection(mConnection, error);
            ASSERT_TRUE(connection) << error;
            for (const char* sql : statements) {
                // Stops at the first statement that fails. The ASSERT leaves just this helper,
                // which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
                ASSERT_TRUE(connection->Execute(sql, {}, nullptr, error)) << sql << ": " << error;
            }
        }
        store = Open(mConnection);
        ASSERT_TRUE(store);
        // The statements must also delete the rows of the undone versions from schema_migrations;
        // those rows record what has been applied. All versions being there again shows that the
        // migrations ran.
        EXPECT_EQ(AppliedVersions(), EveryVersion());
    }

    // The stored result `id`, which must be there.
    ResultRecord Found(int64_t id) {
        // If the result is missing, the test is marked failed but goes on with a default record.
        ResultRecord found;
        bool wasFound = false;
        std::string error;
        EXPECT_TRUE(store->Find(id, found, wasFound, error)) << error;
        EXPECT_TRUE(wasFound) << id;
        return found;
    }

    std::vector<int64_t> Listed(const ResultFilter& filter, int64_t offset = 0, int limit = 100) {
        std::vector<ResultRecord> records;
        std::string error;
        EXPECT_TRUE(store->Latest(filter, offset, limit, records, error)) << error;
        return IdsOf(records);
    }

    int64_t Counted(const ResultFilter& filter = {}) {
        // Starts at -1, so a Count that succeeds without setting it cannot pass for an empty
        // store.
        int64_t count = -1;
        std::string error;
        EXPECT_TRUE(store->Count(filter, count, error)) << error;
        return count;
    }

    // The versions recorded in the database's migrations table.
    std::vector<int64_t> AppliedVersions() {
        std::string error;
        // Reads the table over a connection of its own, apart from the store. The check below
        // tests the pointer before using it, so a failed opening is reported with its error and
        // not followed by a crash.
        std::unique_ptr<SqlConnection> connection = OpenSqlConnection(mConnection, error);
        std::vector<SqlRow> rows;
        EXPECT_TRUE(connection &&
                    connection->Execute("SELECT version FROM schema_migrations ORDER BY version", {}, &rows, error))
            << error;
        std::vector<int64_t> versions;
        for (const SqlRow& row : rows) versions.push_back(row.at(0).AsInteger());
        return versions;
    }

    // The versions run from 1 without gaps: were the latest 6, this gives 1 to 6. Compared with
    // AppliedVersions, it shows a migration left out as well as one recorded twice.
    static std::vector<int64_t> EveryVersion() {
        std::vector<int64_t> versions;
        for (int v = 1; v <= LatestSchemaVersion(); v++) versions.push_back(v);
        return versions;
    }

    // Members are destroyed in reverse order, so the store closes before the scratch directory
    // holding an SQLite database is removed.
    FreshDatabases mDatabases;
    std::string mConnection;
    std::unique_ptr<ResultStore> store;
};

// Takes figures that a narrower column type would spoil through all three ways a record comes
// back: from Register itself, from Find and from Latest.
TEST_P(ResultStoreTest, KeepsEveryFieldOfARegisteredResult) {
    ResultRecord original = SampleRecord(1);
    original.results.testResults[CPU_TEST_PRIME] = 9.5e15 + 0.5;  // beyond float precision
    // A third has no finite binary form, so it uses all 53 bits of a double and shows any rounding
    // on the way to the database and back.
    original.results.testResults[MEMORY_TEST_LATENCY] = 1.0 / 3.0;
    // Far below the smallest number a float can hold, where it would turn into zero.
    original.results.encryptionSubResults[CPU_ENC_ECDSA] = 1e-300;
    // Needs more than 32 bits, as every time stamp of this form does.
    original.results.timeStamp = 20261231235959;
    ResultRecord registered = original;
    Registration outcome = Registration::AlreadyStored;
    std::string error;
    // Taken before the call, so the registration time must lie between this and the clock
    // afterwards, both in whole seconds and both ends allowed.
    int64_t before = std::time(nullptr);
    ASSERT_TRUE(store->Register(registered, outcome, error)) << error;
    EXPECT_EQ(outcome, Registration::Stored);
    EXPECT_GT(registered.dbId, 0);
    EXPECT_GE(registered.filenameSalt, 0);
    EXPECT_LE(registered.filenameSalt, 99999);
    EXPECT_GE(registered.registeredAt, before);
    EXPECT_LE(registered.registeredAt, std::time(nullptr));

    // These three are the numbers the store assigns. Once they are copied over, every other
    // compared field must equal what was passed in, so Register may not change any of them.
    original.dbId = registered.dbId;
    original.filenameSalt = registered.filenameSalt;
    original.registeredAt = registered.registeredAt;
    ExpectSameRecord(registered, original);

    ResultRecord found;
    bool wasFound = false;
    ASSERT_TRUE(store->Find(registered.dbId, found, wasFound, error)) << error;
    ASSERT_TRUE(wasFound);
    ExpectSameRecord(found, original);

    std::vector<ResultRecord> listed;
    ASSERT_TRUE(store->Latest({}, 0, 10, listed, error)) << error;
    ASSERT_EQ(listed.size(), 1u);
    ExpectSameRecord(listed[0], original);

    // The database holds one row, so the next id does not exist. A missing result is no error:
    // Find still returns true and says so through wasFound.
    ASSERT_TRUE(store->Find(registered.dbId + 1, found, wasFound, error)) << error;
    EXPECT_FALSE(wasFound);
}

// The file is recognised by its hash alone, although its path differs. Register then overwrites
// the caller's record with the stored one, so the new path gives way to the first and the ids
// match.
TEST_P(ResultStoreTest, ASecondRegistrationOfOneFileGivesTheFirstOnesNumbers) {
    ResultRecord first = SampleRecord(7);
    Registration outcome;
    std::string error;
    ASSERT_TRUE(store->Register(first, outcome, error)) << error;

    ResultRecord again = SampleRecord(7);
    again.results.path = "BL_renamed.ox";  // what the store keeps is the first upload's
    ASSERT_TRUE(store->Register(again, outcome, error)) << error;
    EXPECT_EQ(outcome, Registration::AlreadyStored);
    ExpectSameRecord(again, first);
    EXPECT_EQ(Counted(), 1);
}

// Each record has one thing wrong: no hash, a NaN in a test, an infinite score. Register must
// return false with a message for each, and must leave no row behind.
TEST_P(ResultStoreTest, RefusesAResultWithoutHashOrWithAFigureThatIsNoNumber) {
    ResultRecord noHash = SampleRecord(1);
    noHash.contentHash.clear();
    ResultRecord notANumber = SampleRecord(2);
    notANumber.results.testResults[CPU_TEST_FLOAT] = std::nan("");
    ResultRecord infinite = SampleRecord(3);
    infinite.results.memTresk = HUGE_VAL;
    // Goes through pointers so that the records themselves are passed to Register, which takes
    // them by reference.
    for (ResultRecord* record : {&noHash, &notANumber, &infinite}) {
        Registration outcome;
        std::string error;
        EXPECT_FALSE(store->Register(*record, outcome, error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(Counted(), 0);
}

// Checks that the hash is looked up and the row inserted as if in one step. If two threads could
// both find the file missing, there would be two rows, or an error for the slower one.
TEST_P(ResultStoreTest, ConcurrentRegistrationsOfOneFileStoreOneRowAndGiveEveryoneItsNumbers) {
    const int threads = 8;
    std::vector<ResultRecord> records(threads, SampleRecord(42));
    std::vector<Registration> outcomes(threads, Registration::AlreadyStored);
    std::vector<std::string> errors(threads);
    // Holds chars because std::vector<bool> packs its elements into shared bytes, and threads
    // writing neighbouring elements would then race.
    std::vector<char> ok(threads, 0);
    // Holds every thread back until all have been created; otherwise the first could be done
    // before the last starts, and nothing would run at the same time.
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        // `t` is captured by value because the loop goes on changing it. The rest is shared by
        // reference, with each thread writing just the elements at its own index.
        workers.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            ok[t] = store->Register(records[t], outcomes[t], errors[t]);
        });
    }
    go = true;
    for (std::thread& worker : workers) worker.join();

    // The results are read after all threads have been joined, so no lock is needed. Seven of the
    // eight must have been told AlreadyStored and still have the numbers of the one stored row.
    int stored = 0;
    for (int t = 0; t < threads; t++) {
        ASSERT_TRUE(ok[t]) << errors[t];
        EXPECT_EQ(records[t].dbId, records[0].dbId);
        EXPECT_EQ(records[t].filenameSalt, records[0].filenameSalt);
        stored += outcomes[t] == Registration::Stored;
    }
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(Counted(), 1);
}

// The counterpart to the test above: registrations that have nothing to do with each other must
// not fail or get lost because they meet in the database.
TEST_P(ResultStoreTest, ConcurrentRegistrationsOfDifferentFilesAreAllKept) {
    const int threads = 8;
    const int perThread = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; i++) {
                // Gives every file a number of its own: thread 0 takes 1000 to 1024, thread 1
                // takes 1025 to 1049, up to 1199 for the last. An overlap would come back as
                // AlreadyStored and count as a failure.
                ResultRecord record = SampleRecord(1000 + t * perThread + i);
                Registration outcome;
                std::string error;
                if (!store->Register(record, outcome, error) || outcome != Registration::Stored) failures++;
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Counted(), threads * perThread);
}

// The time stamps rise with the index into `id`, so newest first reads as falling indexes in the
// expected lists.
TEST_P(ResultStoreTest, ListsNewestFirstByProcessorOsAndTimeRangeAndPages) {
    std::vector<int64_t> id = {
        Stored(SampleRecord(1, "Cortex-A72", DEBIAN, 20260101000000)),
        Stored(SampleRecord(2, "Cortex-A53", UBUNTU, 20260301000000)),
        Stored(SampleRecord(3, "Cortex-A72", UBUNTU, 20260601000000)),
        Stored(SampleRecord(4, "Cortex-A72", DEBIAN, 20261201000000)),
        Stored(SampleRecord(5, "Cortex-A53", DEBIAN, 20261231235959)),
    };
    struct Case {
        const char* what;
        ResultFilter filter;
        std::vector<int> expected;  // indexes into id
    };
    // A filter holds the model, the system, the earliest and the latest time; 0 leaves that end of
    // the range open. Both bounds are time stamps of stored results, so the cases also show that
    // the bounds themselves are included.
    const Case cases[] = {
        {"everything", {}, {4, 3, 2, 1, 0}},
        {"one model", {"Cortex-A72", "", 0, 0}, {3, 2, 0}},
        {"a model's name is matched whole", {"Cortex-A7", "", 0, 0}, {}},
        {"one OS", {"", UBUNTU, 0, 0}, {2, 1}},
        {"model and OS", {"Cortex-A72", DEBIAN, 0, 0}, {3, 0}},
        {"from a time, included", {"", "", 20260301000000, 0}, {4, 3, 2, 1}},
        {"up to a time, included", {"", "", 0, 20260601000000}, {2, 1, 0}},
        {"between two times", {"", "", 20260301000000, 20261201000000}, {3, 2, 1}},
        {"model and time", {"Cortex-A53", "", 20260401000000, 0}, {4}},
        {"unknown model", {"Cortex-X1", "", 0, 0}, {}},
    };
    for (const Case& c : cases) {
        std::vector<int64_t> expected;
        for (int i : c.expected) expected.push_back(id[i]);
        EXPECT_EQ(Listed(c.filter), expected) << c.what;
        // Latest and Count must apply a filter alike, or the pages of a listing would not fit its
        // total.
        EXPECT_EQ(Counted(c.filter), static_cast<int64_t>(expected.size())) << c.what;
    }

    // Skipping one and taking two from 4, 3, 2, 1, 0 leaves 3 and 2.
    EXPECT_EQ(Listed({}, 1, 2), (std::vector<int64_t>{id[3], id[2]}));
    EXPECT_EQ(Listed({}, 4, 10), (std::vector<int64_t>{id[0]}));
    // The filter applies before the offset: the model's list is 3, 2, 0, and skipping one of those
    // leaves 2. An offset counted over all results would give another one.
    EXPECT_EQ(Listed({"Cortex-A72", "", 0, 0}, 1, 1), (std::vector<int64_t>{id[2]}));
    // An offset past the end and a limit of 0 are valid and give an empty list; the negative
    // offset below is refused with a message.
    EXPECT_TRUE(Listed({}, 5, 10).empty());
    EXPECT_TRUE(Listed({}, 0, 0).empty());

    std::vector<ResultRecord> records;
    std::string error;
    EXPECT_FALSE(store->Latest({}, -1, 10, records, error));
    EXPECT_FALSE(error.empty());
}

// The models come mixed and out of order, so neither the grouping nor the sorting can follow from
// the order of registration. Beta's 300, 100 and 200 give the median 200; Alpha's 10 and 20 give
// their mean, 15.
TEST_P(ResultStoreTest, ListsProcessorsByNumberOfResultsWithTheirMedianScores) {
    struct Entry {
        const char* model;
        double cpuTresk;
        double memTresk;
    };
    const Entry entries[] = {
        {"Beta", 300, 30}, {"Alpha", 10, 1},  {"Beta", 100, 10}, {"Gamma", 5, 5},
        {"Alpha", 20, 4},  {"Beta", 200, 20}, {"Gamma", 7, 9},
    };
    int n = 0;
    for (const Entry& e : entries) {
        ResultRecord record = SampleRecord(++n, e.model);
        record.results.cpuTresk = e.cpuTresk;
        record.results.memTresk = e.memTresk;
        Stored(record);
    }
    struct Expected {
        const char* model;
        int64_t count;
        double cpu;
        double mem;
    };
    // Called three times with the store in different states: no medians kept, Beta's kept, and
    // Beta's outdated by a new result. The list must be right in each of them.
    auto expectProcessors = [&](const std::vector<Expected>& expected) {
        std::vector<ProcessorSummary> processors;
        std::string error;
        ASSERT_TRUE(store->Processors(processors, error)) << error;
        ASSERT_EQ(processors.size(), expected.size());
        for (size_t i = 0; i < processors.size(); i++) {
            EXPECT_EQ(processors[i].processorModel, expected[i].model);
            EXPECT_EQ(processors[i].resultCount, expected[i].count);
            EXPECT_DOUBLE_EQ(processors[i].medianCpuTresk, expected[i].cpu) << expected[i].model;
            EXPECT_DOUBLE_EQ(processors[i].medianMemTresk, expected[i].mem) << expected[i].model;
        }
    };
    // Most results first; equal counts by name.
    expectProcessors({{"Beta", 3, 200, 20}, {"Alpha", 2, 15, 2.5}, {"Gamma", 2, 6, 7}});

    // With Beta's medians kept by its page, and once more after they are outdated.
    ProcessorMedians medians;
    std::string error;
    // Called for its side effect: the store now has Beta's medians at hand, and the list must
    // still show the same values.
    ASSERT_TRUE(store->Medians("Beta", ResultScope::All, medians, error)) << error;
    expectProcessors({{"Beta", 3, 200, 20}, {"Alpha", 2, 15, 2.5}, {"Gamma", 2, 6, 7}});
    // Beta's scores are now 100, 200, 300 and 1000, so the median is 250 and for memory 25. A list
    // still using the medians from before would show 200 and 20.
    ResultRecord record = SampleRecord(++n, "Beta");
    record.results.cpuTresk = 1000;
    record.results.memTresk = 1000;
    Stored(record);
    expectProcessors({{"Beta", 4, 250, 25}, {"Alpha", 2, 15, 2.5}, {"Gamma", 2, 6, 7}});
}

TEST_P(ResultStoreTest, MediansOfEveryFigureForOddAndEvenCountsAndNoneForAnUnknownModel) {
    // Each of the model's results is a multiple of one base per figure; the
    // other model's huge figures must not count.
    auto scaled = [](int n, const char* model, double factor) {
        // Scaling all figures by one factor scales every median by the median factor, so one
        // number describes what is expected of all of them. The base 100 + i differs for each
        // test, which shows figures that have been swapped.
        ResultRecord record = SampleRecord(n, model);
        for (int i = 0; i < NUM_TESTS; i++) record.results.testResults[i] = (100 + i) * factor;
        record.results.cpuTresk = 1000 * factor;
        record.results.memTresk = 500 * factor;
        return record;
    };
    // The factors 3, 1 and 2 are stored out of order and have the median 2. The other model's
    // factor of 1000 would shift it if the model were not part of the query.
    Stored(scaled(1, "Cortex-A72", 3));
    Stored(scaled(2, "Cortex-A72", 1));
    Stored(scaled(3, "Other", 1000));
    Stored(scaled(4, "Cortex-A72", 2));

    auto expectMedians = [&](double factor, int64_t count) {
        ProcessorMedians medians;
        std::string error;
        ASSERT_TRUE(store->Medians("Cortex-A72", ResultScope::All, medians, error)) << error;
        EXPECT_EQ(medians.processorModel, "Cortex-A72");
        EXPECT_EQ(medians.resultCount, count);
        for (int i = 0; i < NUM_TESTS; i++) EXPECT_DOUBLE_EQ(medians.testResults[i], (100 + i) * factor) << i;
        EXPECT_DOUBLE_EQ(medians.cpuTresk, 1000 * factor);
        EXPECT_DOUBLE_EQ(medians.memTresk, 500 * factor);
    };
    expectMedians(2, 3);
    expectMedians(2, 3);  // as kept from the first time
    // With the factors 1, 2, 3 and 10 the count is even, so the median is the mean of the middle
    // two, 2.5. This also shows that a new result outdates the medians kept before.
    Stored(scaled(5, "Cortex-A72", 10));
    expectMedians(2.5, 4);

    ProcessorMedians none;
    std::string error;
    // An unknown model is no error: the call succeeds with a count of 0 and figures of 0, so the
    // caller has to look at the count.
    ASSERT_TRUE(store->Medians("Cortex-X1", ResultScope::All, none, error)) << error;
    EXPECT_EQ(none.resultCount, 0);
    EXPECT_EQ(none.cpuTresk, 0);
}

// From 100 to 200 in four bins makes each 25 wide: 100 and 110 fall into the first, 125 and 150
// open the second and third, and 200, the upper end itself, goes into the last.
TEST_P(ResultStoreTest, DistributionCountsEachScoreInEqualBinsFromLowestToHighest) {
    const double cpu[] = {100, 110, 125, 150, 200};
    int n = 0;
    for (double value : cpu) {
        ResultRecord record = SampleRecord(++n);
        record.results.cpuTresk = value;
        // With equal scores the range has no width and cannot be divided, so one bin holding all
        // five is expected in place of four.
        record.results.memTresk = 500;  // all alike
        Stored(record);
    }
    ResultRecord other = SampleRecord(++n, "Other");
    // Would stretch the range to 5000 if the other model's results were taken in.
    other.results.cpuTresk = 5000;
    Stored(other);

    Histogram cpuTresk, memTresk;
    std::string error;
    ASSERT_TRUE(store->Distribution("Cortex-A72", ResultScope::All, 4, cpuTresk, memTresk, error)) << error;
    EXPECT_EQ(cpuTresk.low, 100);
    EXPECT_EQ(cpuTresk.high, 200);
    // Edges belong to the upper bin; the highest value to the last one.
    EXPECT_EQ(cpuTresk.counts, (std::vector<int64_t>{2, 1, 1, 1}));
    EXPECT_EQ(memTresk.low, 500);
    EXPECT_EQ(memTresk.high, 500);
    EXPECT_EQ(memTresk.counts, (std::vector<int64_t>{5}));

    // The histograms still hold the counts of the call before, so this also checks that
    // Distribution empties them for a model without results.
    ASSERT_TRUE(store->Distribution("Cortex-X1", ResultScope::All, 4, cpuTresk, memTresk, error)) << error;
    EXPECT_TRUE(cpuTresk.counts.empty());
    EXPECT_TRUE(memTresk.counts.empty());

    // No bins is a mistake by the caller, unlike an unknown model, and is refused with a message.
    EXPECT_FALSE(store->Distribution("Cortex-A72", ResultScope::All, 0, cpuTresk, memTresk, error));
    EXPECT_FALSE(error.empty());
}

// Puts quotes, SQL, markup, placeholder signs and characters beyond ASCII through every free text
// field. They come back unchanged if they reach the database as values and not as part of a
// statement.
TEST_P(ResultStoreTest, HostileTextIsStoredAndReadBackVerbatim) {
    const std::string texts[] = {
        "O'Brien \"quoted\" `ticks`",
        "'; DROP TABLE results; --",
        "<script>alert('x')</script>",
        "$1 ?1 ? :name @name \\ backslash",
        "Ünïcode Ω 漢字",
    };
    int n = 0;
    for (const std::string& text : texts) {
        ResultRecord record = SampleRecord(++n, text, text);
        record.results.machine.processor = text;
        record.results.machine.device = text;
        record.results.machine.kernel = text;
        record.results.path = text;
        int64_t id = Stored(record);

        ResultRecord found;
        bool wasFound = false;
        std::string error;
        ASSERT_TRUE(store->Find(id, found, wasFound, error)) << error;
        ASSERT_TRUE(wasFound);
        EXPECT_EQ(found.processorModel, text);
        EXPECT_EQ(found.results.machine.os, text);
        EXPECT_EQ(found.results.machine.processor, text);
        EXPECT_EQ(found.results.machine.device, text);
        EXPECT_EQ(found.results.machine.kernel, text);
        EXPECT_EQ(found.results.path, text);
        // Uses the same text as a filter, so it has to work in a condition as well as in an
        // insert, and has to match this one result.
        EXPECT_EQ(Listed({text, text, 0, 0}), std::vector<int64_t>{id}) << text;
    }
    // All rows are still there, which they would not be if the text with DROP TABLE had been run
    // as a statement.
    EXPECT_EQ(Counted(), static_cast<int64_t>(std::size(texts)));
}

// Closes the store and opens the same database again. The recorded versions must be the same list,
// each once, and the result must still be found by its id.
TEST_P(ResultStoreTest, ReopeningKeepsTheDataAndDoesNotRunTheMigrationsAgain) {
    int64_t id = Stored(SampleRecord(1));
    EXPECT_EQ(store->SchemaVersion(), LatestSchemaVersion());
    store.reset();

    store = Open(mConnection);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->SchemaVersion(), LatestSchemaVersion());
    EXPECT_EQ(AppliedVersions(), EveryVersion());
    ResultRecord found;
    bool wasFound = false;
    std::string error;
    ASSERT_TRUE(store->Find(id, found, wasFound, error)) << error;
    EXPECT_TRUE(wasFound);
}

TEST_P(ResultStoreTest, StoresOpenedAtOnceOnANewDatabaseApplyEachMigrationOnce) {
    // A new database is needed because SetUp has already opened a store on the one in mConnection,
    // and so has brought that one up to date.
    std::string fresh = mDatabases.New();
    const int openers = 4;
    std::vector<std::unique_ptr<ResultStore>> stores(openers);
    std::vector<std::string> errors(openers);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < openers; t++) {
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            // Each thread writes its own store and its own error text, which the main thread reads
            // after joining.
            stores[t] = OpenResultStore(fresh, errors[t]);
        });
    }
    go = true;
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < openers; t++) {
        ASSERT_TRUE(stores[t]) << errors[t];
        EXPECT_EQ(stores[t]->SchemaVersion(), LatestSchemaVersion());
    }
    // AppliedVersions reads the database named by mConnection, so this points it at the one the
    // threads have opened.
    mConnection = fresh;
    EXPECT_EQ(AppliedVersions(), EveryVersion());
}

// Two stores on one database stand for two servers sharing it. What one registers the other must
// find, recognise as already stored and count, so neither may answer from what it alone remembers.
TEST_P(ResultStoreTest, TwoStoresOnOneDatabaseSeeEachOthersRegistrations) {
    std::unique_ptr<ResultStore> second = Open(mConnection);
    ASSERT_TRUE(second);
    ResultRecord first = SampleRecord(1);
    Registration outcome;
    std::string error;
    ASSERT_TRUE(store->Register(first, outcome, error)) << error;

    ResultRecord found;
    bool wasFound = false;
    ASSERT_TRUE(second->Find(first.dbId, found, wasFound, error)) << error;
    ASSERT_TRUE(wasFound);
    ExpectSameRecord(found, first);

    ResultRecord again = SampleRecord(1);
    ASSERT_TRUE(second->Register(again, outcome, error)) << error;
    EXPECT_EQ(outcome, Registration::AlreadyStored);
    EXPECT_EQ(again.dbId, first.dbId);
    EXPECT_EQ(again.filenameSalt, first.filenameSalt);

    ResultRecord other = SampleRecord(2);
    ASSERT_TRUE(second->Register(other, outcome, error)) << error;
    // Counted asks the first store, while the second result was registered through the other.
    EXPECT_EQ(Counted(), 2);
}

// Evidence with the verdicts of each test as given; the iterations and
// placement say which test they belong to.
ResultEvidence EvidenceWith(const std::vector<std::vector<std::string>>& verdicts) {
    ResultEvidence evidence;
    evidence.present = true;
    evidence.signature = "signed";
    // The two escaped bytes are the multiplication sign in UTF-8, so this text also checks
    // characters beyond ASCII.
    evidence.processorKinds = "2\xc3\x97 Cortex-A72 1800 MHz + 2\xc3\x97 Cortex-A53 1400 MHz";
    evidence.clean = true;
    // Fewer verdict lists than tests are allowed, and the remaining tests keep empty evidence;
    // more lists than tests would write past the last one. For test 2 the iterations are 102,
    // 103.25 and 101.5, so evidence given to the wrong test shows.
    for (size_t t = 0; t < verdicts.size(); t++) {
        evidence.tests[t].verdicts = verdicts[t];
        evidence.tests[t].iterations = {100.0 + t, 101.25 + t, 99.5 + t};
        evidence.tests[t].placementKinds = {"Cortex-A72"};
        // One verdict other than "clean" in any test makes the whole evidence not clean. A test
        // without verdicts does not count against it.
        for (const std::string& verdict : verdicts[t]) evidence.clean = evidence.clean && verdict == "clean";
    }
    return evidence;
}

TEST_P(ResultStoreTest, KeepsAResultsEvidenceAndGivesItWithTheResult) {
    ResultRecord with = SampleRecord(1);
    // Covers a test with two verdicts, whose order must be kept, and one with none between two
    // that have some, so the tests after the gap must not move up.
    with.evidence = EvidenceWith({{"clean"}, {"noisy", "throttled"}, {}, {"clean"}});
    int64_t withId = Stored(with);
    int64_t withoutId = Stored(SampleRecord(2));

    ResultRecord found;
    bool wasFound = false;
    std::string error;
    ASSERT_TRUE(store->Find(withId, found, wasFound, error)) << error;
    ASSERT_TRUE(found.evidence.present);
    EXPECT_EQ(found.evidence.signature, "signed");
    EXPECT_EQ(found.evidence.processorKinds, with.evidence.processorKinds);
    EXPECT_FALSE(found.evidence.clean);
    // Runs over all tests, including those given no verdicts, which must come back with empty
    // lists.
    for (int t = 0; t < NUM_TESTS; t++) {
        EXPECT_EQ(found.evidence.tests[t].verdicts, with.evidence.tests[t].verdicts) << t;
        EXPECT_EQ(found.evidence.tests[t].iterations, with.evidence.tests[t].iterations) << t;
        EXPECT_EQ(found.evidence.tests[t].placementKinds, with.evidence.tests[t].placementKinds) << t;
    }
    ASSERT_TRUE(store->Find(withoutId, found, wasFound, error)) << error;
    // `found` still holds the first result's evidence, so Find has to clear it for a result that
    // has none.
    EXPECT_FALSE(found.evidence.present);

    // A listing brings each record's own evidence; a second registration
    // of the same file, the first one's.
    std::vector<ResultRecord> listed;
    ASSERT_TRUE(store->Latest({}, 0, 10, listed, error)) << error;
    ASSERT_EQ(listed.size(), 2u);
    // Both results have the same time stamp, and the one registered later is expected first.
    EXPECT_FALSE(listed[0].evidence.present);
    EXPECT_EQ(listed[1].evidence.tests[1].verdicts, with.evidence.tests[1].verdicts);
    ResultRecord again = SampleRecord(1);
    Registration outcome = Registration::Stored;
    ASSERT_TRUE(store->Register(again, outcome, error)) << error;
    EXPECT_EQ(outcome, Registration::AlreadyStored);
    // The record passed in had no evidence; what it holds now was filled in from the stored
    // result. Test 3 is the last that was given a verdict.
    EXPECT_EQ(again.evidence.tests[3].verdicts, std::vector<std::string>{"clean"});
}

// A model's results with mixed verdicts: the clean ones' medians and
// distribution apart from all of them, each kept in its own cache, and the
// count of every verdict.
TEST_P(ResultStoreTest, MediansDistributionAndVerdictCountsOfTheCleanResults) {
    // Scores 1..6: 1, 2 and 3 clean, 4 noisy, 5 noisy and mixed, 6 without evidence.
    const std::vector<std::vector<std::vector<std::string>>> verdicts = {
        {{"clean"}, {"clean"}}, {{"clean"}}, {{"clean"}, {"clean"}}, {{"noisy"}, {"clean"}}, {{"noisy", "mixed"}},
    };
    for (int n = 1; n <= 6; n++) {
        ResultRecord record = SampleRecord(n);
        // With the score equal to n the medians can be read off: 1 to 6 gives 3.5, and the clean
        // 1, 2 and 3 give 2.
        record.results.cpuTresk = n;
        if (n <= 5) record.evidence = EvidenceWith(verdicts[n - 1]);
        Stored(record);
    }
    std::string error;
    auto medianOf = [&](ResultScope scope, int64_t count) {
        ProcessorMedians medians;
        EXPECT_TRUE(store->Medians("Cortex-A72", scope, medians, error)) << error;
        EXPECT_EQ(medians.resultCount, count);
        return medians.cpuTresk;
    };
    // The second round asks for both scopes again after each has been taken. If they shared one
    // place, the clean medians would come back for all results, or the other way round.
    for (int round = 0; round < 2; round++) {  // taken, then read from each scope's cache
        EXPECT_DOUBLE_EQ(medianOf(ResultScope::All, 6), 3.5) << round;
        EXPECT_DOUBLE_EQ(medianOf(ResultScope::Clean, 3), 2) << round;
    }
    Histogram cpu, memory;
    ASSERT_TRUE(store->Distribution("Cortex-A72", ResultScope::Clean, 2, cpu, memory, error)) << error;
    EXPECT_EQ(cpu.low, 1);
    EXPECT_EQ(cpu.high, 3);
    // The clean scores run from 1 to 3, so the bins are 1 wide: 1 falls into the first, and 2 and
    // 3 into the second, which includes the upper end.
    EXPECT_EQ(cpu.counts, (std::vector<int64_t>{1, 2}));

    ModelVerdicts counts;
    ASSERT_TRUE(store->Verdicts("Cortex-A72", counts, error)) << error;
    EXPECT_EQ(counts.resultCount, 6);
    EXPECT_EQ(counts.withEvidence, 5);
    EXPECT_EQ(counts.clean, 3);
    // The list leaves "clean" out and is in order of name. A result counts once for each verdict
    // it has, so the fifth adds to both "mixed" and "noisy", and the counts may add up to more
    // than the disturbed results.
    ASSERT_EQ(counts.verdicts.size(), 2u);
    EXPECT_EQ(counts.verdicts[0].verdict, "mixed");
    EXPECT_EQ(counts.verdicts[0].results, 1);
    EXPECT_EQ(counts.verdicts[1].verdict, "noisy");
    EXPECT_EQ(counts.verdicts[1].results, 2);

    // A further clean result: the clean medians are taken again.
    ResultRecord seventh = SampleRecord(7);
    seventh.results.cpuTresk = 7;
    seventh.evidence = EvidenceWith({{"clean"}});
    Stored(seventh);
    // The clean scores are now 1, 2, 3 and 7, with the median 2.5; the medians kept in the two
    // rounds above would still give 2.
    EXPECT_DOUBLE_EQ(medianOf(ResultScope::Clean, 4), 2.5);
}

// A database from before evidence was kept, with results in it: the
// migrations add the tables, its results have no evidence and are plausible.
TEST_P(ResultStoreTest, ResultsStoredBeforeEvidenceWasKeptHaveNone) {
    // Stored under the present schema and then stripped of everything the later versions added, so
    // the row that remains looks like one from the older server.
    int64_t old = Stored(SampleRecord(1));
    // Back to version 3, as that server left it.
    ASSERT_NO_FATAL_FAILURE(ReopenedAfter(
        {// Version 5's tables, columns and indexes, and the indexes it replaced
         "DROP TABLE processor_changes", "DROP TABLE processor_history", "DROP TABLE processor_reference",
         "ALTER TABLE processor_counts DROP COLUMN implausible_clean_count",
         "ALTER TABLE processor_counts DROP COLUMN implausible_count", "DROP INDEX results_model_plausible_cpu_tresk",
         "DROP INDEX results_model_plausible_mem_tresk", "DROP INDEX results_model_plausible_clean_cpu_tresk",
         "DROP INDEX results_model_plausible_clean_mem_tresk", "ALTER TABLE results DROP COLUMN implausible_reason",
         "ALTER TABLE results DROP COLUMN implausible",
         "CREATE INDEX results_processor_model_cpu_tresk ON results (processor_model, cpu_tresk)",
         "CREATE INDEX results_processor_model_mem_tresk ON results (processor_model, mem_tresk)",
         // then version 4's
         "DROP TABLE processor_verdicts", "DROP TABLE result_test_evidence", "DROP TABLE result_evidence",
         "DROP TABLE processor_clean_medians", "ALTER TABLE processor_counts DROP COLUMN clean_count",
         "ALTER TABLE processor_counts DROP COLUMN evidence_count", "ALTER TABLE results DROP COLUMN clean",
         "DELETE FROM schema_migrations WHERE version >= 4"}));
    ResultRecord found = Found(old);
    EXPECT_FALSE(found.evidence.present);
    // The mark's column is added by a migration, so rows already there must get a value that means
    // plausible.
    EXPECT_FALSE(found.implausible);
    std::string error;
    ModelVerdicts counts;
    ASSERT_TRUE(store->Verdicts("Cortex-A72", counts, error)) << error;
    // The columns for evidence counts are new after the upgrade, while the model's result stored
    // before must still be counted.
    EXPECT_EQ(counts.resultCount, 1);
    EXPECT_EQ(counts.withEvidence, 0);
    EXPECT_EQ(counts.clean, 0);
    ProcessorMedians clean;
    ASSERT_TRUE(store->Medians("Cortex-A72", ResultScope::Clean, clean, error)) << error;
    // A model without clean results is no error in the clean scope: the call succeeds with a count
    // of 0.
    EXPECT_EQ(clean.resultCount, 0);

    ResultRecord newer = SampleRecord(2);
    newer.evidence = EvidenceWith({{"clean"}});
    // Shows that the added tables and columns are in use and not just present: a new result with
    // evidence is counted on top of the old one.
    Stored(newer);
    ASSERT_TRUE(store->Verdicts("Cortex-A72", counts, error)) << error;
    EXPECT_EQ(counts.clean, 1);
}

// The machine's reference is kept with the evidence, a reading or both
// missing as none; evidence kept before references were (a database of
// version 5 with such a row) reads as having none, and new results keep
// theirs after the upgrade.
TEST_P(ResultStoreTest, KeepsTheMachinesReferenceAndReadsEvidenceKeptBeforeItAsNone) {
    ResultRecord old = SampleRecord(1);
    old.evidence = EvidenceWith({{"clean"}});
    // These values go when the columns are dropped, so whatever is read after the upgrade comes
    // from the columns as added again.
    old.evidence.reference = {1234.5, 9876.25, true};
    int64_t oldId = Stored(old);
    ASSERT_NO_FATAL_FAILURE(ReopenedAfter({"ALTER TABLE result_evidence DROP COLUMN back_to_back",
                                           "ALTER TABLE result_evidence DROP COLUMN memory_read_mbps",
                                           "ALTER TABLE result_evidence DROP COLUMN processor_mops",
                                           "DELETE FROM schema_migrations WHERE version >= 6"}));
    ResultRecord found = Found(oldId);
    ASSERT_TRUE(found.evidence.present);
    // The rest of the evidence was not touched by the statements and must have come through the
    // upgrade.
    EXPECT_EQ(found.evidence.tests[0].verdicts, std::vector<std::string>{"clean"});
    EXPECT_FALSE(found.evidence.reference.processorMops);
    EXPECT_FALSE(found.evidence.reference.memoryReadMBps);
    EXPECT_FALSE(found.evidence.reference.backToBack);

    // Covers both readings, each one alone, and neither. The readings are optional values, so a
    // missing one must come back as missing and not as 0.
    const MachineReference references[] = {
        {2400.125, 11704.5, true},
        {1000.0 / 3.0, std::nullopt, false},
        {std::nullopt, 9798.0, false},
        {},
    };
    int n = 2;
    for (const MachineReference& reference : references) {
        ResultRecord record = SampleRecord(n++);
        record.evidence = EvidenceWith({{"clean"}});
        record.evidence.reference = reference;
        found = Found(Stored(record));
        EXPECT_EQ(found.evidence.reference.processorMops, reference.processorMops) << n;
        EXPECT_EQ(found.evidence.reference.memoryReadMBps, reference.memoryReadMBps) << n;
        EXPECT_EQ(found.evidence.reference.backToBack, reference.backToBack) << n;
    }
}

// A model's results whose every figure is `scale` times its own base:
// CPU Tresk 985, Memory Tresk 700, test t 1000 + 10 t.
ResultRecord ScaledResult(int n, double scale, const std::string& model = "Cortex-A72") {
    // Scaling everything alike keeps the median of each figure easy to tell, and a test can then
    // change one figure to see it judged by itself.
    ResultRecord record = SampleRecord(n, model);
    for (int t = 0; t < NUM_TESTS; t++) record.results.testResults[t] = (1000 + 10 * t) * scale;
    record.results.cpuTresk = 985 * scale;
    record.results.memTresk = 700 * scale;
    return record;
}

// Twenty results from 0.905 to 1.095 times the bases (median 1), then new
// ones held against them, each after the last: far faster is implausible,
// a wide margin slower is not, Available RAM is not judged.
TEST_P(ResultStoreTest, ANewResultFarOutsideItsModelsResultsIsMarkedImplausibleWithTheReason) {
    // The scales lie evenly around 1, with 0.995 and 1.005 in the middle, so each median is
    // exactly the base that the reasons below name, such as 985. None of these may be marked,
    // although later ones are judged against earlier ones.
    for (int i = 0; i < 20; i++) EXPECT_FALSE(StoredRecord(ScaledResult(i + 1, 1 + 0.01 * (i - 9.5))).implausible);
    struct Case {
        const char* what;
        std::function<void(StoredResults&)> change;
        const char* reason;  // "" for a plausible result
    };
    // The order matters because the reasons state how many results were compared. The first two
    // files are marked and do not join the 20, the next three are plausible and do, so the last is
    // held against 23.
    const Case cases[] = {
        {"CPU Tresk 9.8 times", [](StoredResults& r) { r.cpuTresk *= 9.8; },
         "CPU Tresk 9.8\u00d7 the model's median of 985 over 20 results"},
        {"a latency a quarter", [](StoredResults& r) { r.testResults[MEMORY_TEST_LATENCY] *= 0.25; },
         "Memory Latency 0.25\u00d7 the model's median of 1140 Nanoseconds over 20 results"},
        {"half as fast", [](StoredResults& r) { r.testResults[CPU_TEST_INTEGER] *= 0.5; }, ""},
        {"a fifth faster throughout",
         [](StoredResults& r) {
             for (double& figure : r.testResults) figure *= 1.2;
             r.cpuTresk *= 1.2;
             r.memTresk *= 1.2;
         },
         ""},
        {"eight times the memory", [](StoredResults& r) { r.testResults[MEMORY_TEST_AVAILABLE_RAM] *= 8; }, ""},
        {"a fifth as fast", [](StoredResults& r) { r.testResults[CPU_TEST_INTEGER] *= 0.2; },
         "Integer Math 0.2\u00d7 the model's median of 1000 Million Operations/s over 23 results"},
    };
    int n = 100;
    for (const Case& c : cases) {
        // Starts with every figure at the model's median, so the one the case changes is what
        // decides.
        ResultRecord record = ScaledResult(++n, 1.0);
        c.change(record.results);
        ResultRecord stored = StoredRecord(record);
        // A case with a reason must be marked and one without must not, so the mark and the text
        // cannot disagree.
        EXPECT_EQ(stored.implausible, *c.reason != '\0') << c.what;
        EXPECT_EQ(stored.implausibleReason, c.reason) << c.what;
    }
    ModelVerdicts counts;
    std::string error;
    ASSERT_TRUE(store->Verdicts("Cortex-A72", counts, error)) << error;
    EXPECT_EQ(counts.resultCount, 26);
    EXPECT_EQ(counts.implausible, 3);
    // Left out of the medians; kept, found and listed with the reason.
    ProcessorMedians medians;
    ASSERT_TRUE(store->Medians("Cortex-A72", ResultScope::All, medians, error)) << error;
    // Of 26 results three are marked, which leaves 23.
    EXPECT_EQ(medians.resultCount, 23);
    // The three plausible files add the scales 1, 1.2 and 1 to the twenty, so the twelfth of 23 is
    // 1 and the median stays at 985.
    EXPECT_NEAR(medians.cpuTresk, 985, 1e-9);
    std::vector<ResultRecord> latest;
    ASSERT_TRUE(store->Latest({}, 0, 1, latest, error)) << error;
    // All results have the same time stamp, so the newest is the one registered last, the sixth
    // case.
    ASSERT_EQ(latest.size(), 1u);
    EXPECT_TRUE(latest[0].implausible);
    EXPECT_EQ(latest[0].implausibleReason, cases[5].reason);
    // The same file again is the first registration, judgement and all.
    ResultRecord again = ScaledResult(101, 1.0);
    // Number 101 was the first case, so this builds the same file again with the same hash.
    cases[0].change(again.results);
    Registration outcome = Registration::Stored;
    ASSERT_TRUE(store->Register(again, outcome, error)) << error;
    EXPECT_EQ(outcome, Registration::AlreadyStored);
    // Still says "over 20 results". Judged anew, the file would be compared with the 23 plausible
    // results there are by now, so the reason must come from the stored row.
    EXPECT_EQ(again.implausibleReason, cases[0].reason);
}

TEST_P(ResultStoreTest, NothingIsJudgedImplausibleBeforeAModelHasTenResults) {
    for (int i = 0; i < 9; i++) Stored(ScaledResult(i + 1, 1.0, "Cortex-X1"));
    // The tenth result is held against nine, too few to judge, so even ten times the others passes
    // and becomes part of the model's plausible results.
    EXPECT_FALSE(StoredRecord(ScaledResult(10, 10.0, "Cortex-X1")).implausible);
    // Ten now, one of them ten times the others': the median holds.
    EXPECT_TRUE(StoredRecord(ScaledResult(11, 10.0, "Cortex-X1")).implausible);
}

// Twenty noisy results of CPU Tresk 100 to 119, then clean ones at 130: a
// handful of clean results are not the model's figures until they are a
// third of its plausible results. The list and the model's medians agree.
TEST_P(ResultStoreTest, TheBasisIsTheCleanResultsOnceTheyAreAThirdOfThePlausibleOnes) {
    // Counts on across the calls to `add`, as a repeated number would repeat a hash and Stored
    // would fail.
    int n = 0;
    auto add = [&](double cpuTresk, bool clean) {
        ResultRecord record = ScaledResult(++n, 1.0, "Beta");
        record.results.cpuTresk = cpuTresk;
        record.evidence = EvidenceWith({{clean ? "clean" : "noisy"}});
        Stored(record);
    };
    // Asks for the basis in two ways, through the list of processors and through the verdict
    // counts, and wants the same scope, count and median from both. Otherwise the list and the
    // model's own page would show different figures.
    auto expectBasis = [&](ResultScope basis, int64_t count, double median) {
        std::vector<ProcessorSummary> processors;
        ModelVerdicts counts;
        ProcessorMedians medians;
        std::string error;
        ASSERT_TRUE(store->Processors(processors, error)) << error;
        ASSERT_TRUE(store->Verdicts("Beta", counts, error)) << error;
        ASSERT_TRUE(store->Medians("Beta", BasisOf(counts), medians, error)) << error;
        ASSERT_EQ(processors.size(), 1u);
        EXPECT_EQ(processors[0].basis, basis);
        EXPECT_EQ(BasisOf(counts), basis);
        EXPECT_EQ(processors[0].basisCount, count);
        EXPECT_EQ(medians.resultCount, count);
        EXPECT_DOUBLE_EQ(processors[0].medianCpuTresk, median);
        EXPECT_DOUBLE_EQ(medians.cpuTresk, median);
    };
    for (int i = 0; i < 20; i++) add(100 + i, false);
    for (int i = 0; i < 5; i++) add(130, true);
    // Five of 25 is a fifth, so all results are the basis. In order they are 100 to 119 and five
    // times 130, and the thirteenth is 112.
    expectBasis(ResultScope::All, 25, 112);
    for (int i = 0; i < 6; i++) add(130, true);
    // Eleven of 31 is just over a third, so the basis changes to the clean results, all of them at
    // 130.
    expectBasis(ResultScope::Clean, 11, 130);
}

// A history read back from what the store kept is the one taken: every
// version (names with spaces, quotes and characters beyond ASCII), median,
// interval and step; and the medians it took are the model's medians.
TEST_P(ResultStoreTest, AKeptHistoryReadsBackAsTakenAndKeepsTheSameResultsMedians) {
    // Compared as text, "6.1.0-10" would come before "6.1.0-9". The steps below depend on the
    // order by number, since the jump has to lie between the second and the third version.
    const std::string kernels[] = {"6.1.0-9 \"rpi\" \u00e9", "6.1.0-10 \"rpi\" \u00e9", "6.1.0-11 <b>"};
    int n = 0;
    for (int v = 0; v < 3; v++) {
        for (int i = 0; i < 8; i++) {
            // The remainder varies the results by at most 1.2 percent, in another order for each
            // kernel, and the third kernel adds 0.2. For v = 0 and i = 1 the scale is 1.01, for v
            // = 2 and i = 1 it is 1.2.
            ResultRecord record = ScaledResult(++n, 1 + 0.002 * ((i * 5 + v) % 7) + (v == 2 ? 0.2 : 0));
            record.results.machine.kernel = kernels[v];
            // Gives each kernel four results of either system, so the jump at the third kernel
            // falls on both systems alike.
            record.results.machine.os = i % 2 ? UBUNTU : DEBIAN;
            Stored(record);
        }
    }
    std::string error;
    ModelHistory taken, kept;
    ASSERT_TRUE(store->History("Cortex-A72", ResultScope::All, taken, error)) << error;
    // Nothing was registered since the call above, so this one can be answered from what the store
    // kept. The comparisons below are exact because reading back must not round.
    ASSERT_TRUE(store->History("Cortex-A72", ResultScope::All, kept, error)) << error;
    ASSERT_EQ(taken.dimensions.size(), 2u);
    EXPECT_EQ(taken.resultCount, 24);
    // A reference into `taken`, which is not changed again in this test; the kernel is the first
    // of the two dimensions.
    const HistoryDimension& kernel = taken.dimensions[0];
    ASSERT_EQ(kernel.versions.size(), 3u);
    EXPECT_EQ(kernel.versions[2].version, kernels[2]);
    // Three versions have two steps between them, each from one version to the next.
    ASSERT_EQ(kernel.steps.size(), 2u);
    EXPECT_FALSE(kernel.steps[0].beyondNoise);
    EXPECT_TRUE(kernel.steps[1].beyondNoise);  // everything a fifth faster at the third
    EXPECT_EQ(kept.resultCount, taken.resultCount);
    EXPECT_EQ(kept.overall, taken.overall);
    ASSERT_EQ(kept.dimensions.size(), taken.dimensions.size());
    for (size_t d = 0; d < taken.dimensions.size(); d++) {
        const HistoryDimension& a = taken.dimensions[d];
        const HistoryDimension& b = kept.dimensions[d];
        EXPECT_EQ(b.name, a.name);
        ASSERT_EQ(b.versions.size(), a.versions.size());
        for (size_t v = 0; v < a.versions.size(); v++) {
            EXPECT_EQ(b.versions[v].version, a.versions[v].version);
            EXPECT_EQ(b.versions[v].count, a.versions[v].count);
            EXPECT_EQ(b.versions[v].firstSeen, a.versions[v].firstSeen);
            for (size_t f = 0; f < a.versions[v].figures.size(); f++) {
                const MedianEstimate& x = a.versions[v].figures[f];
                const MedianEstimate& y = b.versions[v].figures[f];
                EXPECT_EQ(y.count, x.count);
                EXPECT_EQ(y.median, x.median);
                EXPECT_EQ(y.bounded, x.bounded);
                // An end of the interval may be NaN, and NaN is not equal to itself, so two of
                // them have to be accepted separately.
                EXPECT_TRUE(y.low == x.low || (std::isnan(y.low) && std::isnan(x.low)));
                EXPECT_TRUE(y.high == x.high || (std::isnan(y.high) && std::isnan(x.high)));
                EXPECT_EQ(y.coverage, x.coverage);
            }
        }
        ASSERT_EQ(b.steps.size(), a.steps.size());
        for (size_t s = 0; s < a.steps.size(); s++) {
            EXPECT_EQ(b.steps[s].from, a.steps[s].from);
            EXPECT_EQ(b.steps[s].to, a.steps[s].to);
            EXPECT_EQ(b.steps[s].beyondNoise, a.steps[s].beyondNoise);
            for (size_t f = 0; f < a.steps[s].figures.size(); f++) {
                EXPECT_EQ(b.steps[s].figures[f].ratio, a.steps[s].figures[f].ratio);
                EXPECT_EQ(b.steps[s].figures[f].adjustedP, a.steps[s].figures[f].adjustedP);
            }
        }
    }
    ProcessorMedians medians;
    ASSERT_TRUE(store->Medians("Cortex-A72", ResultScope::All, medians, error)) << error;
    EXPECT_EQ(medians.resultCount, 24);
    // In `overall`, as in the other lists of figures, the two scores come first and test t stands
    // at 2 + t.
    EXPECT_DOUBLE_EQ(medians.cpuTresk, taken.overall[0]);
    EXPECT_DOUBLE_EQ(medians.testResults[MEMORY_TEST_LATENCY], taken.overall[2 + MEMORY_TEST_LATENCY]);

    // A new result: the history is taken again, over 25.
    Stored(ScaledResult(++n, 1.0));
    ASSERT_TRUE(store->History("Cortex-A72", ResultScope::All, kept, error)) << error;
    // The history kept above covers 24 results; 25 shows that the new one outdated it.
    EXPECT_EQ(kept.resultCount, 25);
}

// Tries the rule on both sides of its limits with counts alone, without a database.
TEST(ModelBasis, CleanResultsFromFiveAndAThirdOfThePlausibleOnes) {
    struct Case {
        int64_t results, clean, implausible, implausibleClean;
        ResultScope basis;
    };
    // Four clean results are below five. Five of 12 or of 15 reach a third, the latter exactly,
    // while five of 16 do not. With 5 of 25 implausible there are 20 to compare with: if those
    // five were clean too, just 5 of 20 remain, otherwise 10 of 20.
    const Case cases[] = {
        {20, 4, 0, 0, ResultScope::All},   {12, 5, 0, 0, ResultScope::Clean},  {16, 5, 0, 0, ResultScope::All},
        {25, 10, 5, 5, ResultScope::All},  {25, 10, 5, 0, ResultScope::Clean}, {0, 0, 0, 0, ResultScope::All},
        {15, 5, 0, 0, ResultScope::Clean},
    };
    for (const Case& c : cases) {
        ModelVerdicts counts;
        counts.resultCount = c.results;
        counts.clean = c.clean;
        counts.implausible = c.implausible;
        counts.implausibleClean = c.implausibleClean;
        EXPECT_EQ(BasisOf(counts), c.basis) << c.results << " " << c.clean << " " << c.implausible;
        // Implausible results drop out of both scopes, so a clean one among them must be
        // subtracted from the clean count as well: 10 clean with 5 implausible leave 5.
        EXPECT_EQ(CountInScope(counts, ResultScope::Clean), c.clean - c.implausibleClean);
        EXPECT_EQ(CountInScope(counts, ResultScope::All), c.results - c.implausible);
    }
}

// Sorts with VersionBefore, as std::sort needs an order that is strict and consistent, and
// compares the whole outcome, so each neighbouring pair is a case of its own.
TEST(VersionOrder, RunsOfDigitsCompareAsNumbers) {
    std::vector<std::string> versions = {
        "6.1.0-13-arm64",  "6.1.0-9-arm64",       "5.15.0-1034-raspi", "6.6.31+rpt-rpi-v8", "6.1.0-13", "",
        "6.1.0-013-arm64", "Debian GNU/Linux 12", "Debian GNU/Linux 9"};
    std::sort(versions.begin(), versions.end(), VersionBefore);
    // The number 9 comes before 13 although the digit 1 is lower than 9, and a name comes before a
    // longer one that starts with it. 013 and 13 are equal as numbers, and the one with the
    // leading zero is expected first.
    EXPECT_EQ(versions, (std::vector<std::string>{"", "5.15.0-1034-raspi", "6.1.0-9-arm64", "6.1.0-13",
                                                  "6.1.0-013-arm64", "6.1.0-13-arm64", "6.6.31+rpt-rpi-v8",
                                                  "Debian GNU/Linux 9", "Debian GNU/Linux 12"}));
}

// Each case runs once on SQLite and once on PostgreSQL; the two plain tests above, for the basis
// and the version order, need no database and run once.
INSTANTIATE_TEST_SUITE_P(Backends, ResultStoreTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);
}  // namespace
