// A model that a few forged files tried to take over, through the service
// on a loopback port: twenty honest noisy results and five forged "clean"
// ones at ten times their figures. The forged ones are marked and left
// out; the processors list, the model's page and the API agree on one
// median over one basis. On either back end.

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "bench/server/ServiceUnderTest.h"
#include "results/ServiceAddresses.h"
#include "server/pages/PageAddresses.h"
#include "server/storage/StoreBackends.h"
#include "support/ScratchDirectory.h"

namespace {

using nlohmann::json;

const char MODEL[] = "Cortex-A53";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Test t's base 1000 + 10 t, CPU Tresk 985, Memory Tresk 700, times `scale`.
ResultRecord Result(int n, double scale, bool clean) {
    // Builds a result whose figures are all the bases times one scale, so every median over such
    // results is a base times the median scale. The number n only keeps results apart.
    ResultRecord record;
    record.processorModel = MODEL;
    // 56 letters and 8 digits make 64 characters, different for each n.
    record.contentHash = std::string(56, 'b') + std::to_string(10000000 + n);
    record.results.path = "BL_20261216080000123.ox";
    // n lands in the minutes and seconds: 0 to 19 are seconds after 08:00:00, and 100 to 104 read
    // as 08:01:00 to 08:01:04.
    record.results.timeStamp = 20261216080000ULL + n;
    record.results.machine.os = "Debian GNU/Linux 12 (bookworm)";
    record.results.machine.kernel = "6.1.0-13-arm64";
    for (int t = 0; t < NUM_TESTS; t++) record.results.testResults[t] = (1000 + 10 * t) * scale;
    record.results.cpuTresk = 985 * scale;
    record.results.memTresk = 700 * scale;
    record.evidence.present = true;
    record.evidence.signature = "signed";
    record.evidence.clean = clean;
    for (TestEvidenceRecord& test : record.evidence.tests) test.verdicts = {clean ? "clean" : "noisy"};
    return record;
}

class ModelService : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        mConnection = mDatabases.New();
        ASSERT_FALSE(mConnection.empty());
        std::string error;
        std::unique_ptr<ResultStore> store = OpenResultStore(mConnection, error);
        ASSERT_TRUE(store) << error;
        // Honest: 0.95 to 1.05 times the bases, median 1.
        for (int i = 0; i < 20; i++) Register(*store, Result(i, 0.95 + 0.1 * i / 19, false));
        // These must follow the honest ones, since each is judged against the results already
        // stored. The returned copies are kept for their ids, salts and reasons.
        for (int i = 0; i < 5; i++) mForged.push_back(Register(*store, Result(100 + i, 10, true)));
        // The service takes over the store, so all registering has to be done by now.
        ASSERT_TRUE(mService.Start(std::move(store), mScratch.Path(), 2, error)) << error;
        mClient = std::make_unique<httplib::Client>("127.0.0.1", mService.Port());
    }

    // Takes the record by value and returns it, because the store fills in the id, the salt and
    // the verdict on plausibility.
    ResultRecord Register(ResultStore& store, ResultRecord record) {
        Registration outcome;
        std::string error;
        EXPECT_TRUE(store.Register(record, outcome, error)) << error;
        return record;
    }

    std::string Get(const std::string& address, int status = 200) {
        httplib::Result reply = mClient->Get(address.c_str());
        EXPECT_TRUE(reply) << address;
        // An ASSERT cannot be used in a function that returns a value, so a failed request is
        // noted above and ends here, before the reply is read.
        if (!reply) return "";
        EXPECT_EQ(reply->status, status) << address << ": " << reply->body;
        return reply->body;
    }

    // Members are destroyed in reverse order: the client and the service go before the scratch
    // directory and the databases they use.
    FreshDatabases mDatabases{GetParam()};
    std::string mConnection;
    ScratchDirectory mScratch;
    ServiceUnderTest mService;
    std::unique_ptr<httplib::Client> mClient;
    std::vector<ResultRecord> mForged;
};

TEST_P(ModelService, FiveForgedFilesAreMarkedAndTheListThePageAndTheApiAgree) {
    for (const ResultRecord& forged : mForged) {
        // All five name the same median over 20 results, so the forged ones stored earlier did not
        // shift the basis for the later ones.
        EXPECT_EQ(forged.implausibleReason, "CPU Tresk 10\u00d7 the model's median of 985 over 20 results");
    }
    std::string page = Get(ProcessorAddress(MODEL));
    EXPECT_TRUE(Has(page, "<th>CPU Tresk</th><td class=\"figure\">985</td>")) << page;
    // Only the forged results claimed to be clean. With them left out no clean one remains, and
    // the figures are taken over all plausible results instead.
    EXPECT_TRUE(Has(page, "over the 20 plausible results of 25. 5 implausible results are left out."));
    EXPECT_TRUE(Has(page, "<th>implausible for the model: left out of its figures</th><td class=\"figure\">5</td>"));

    std::string list = Get(AddressOf(ROUTE_PROCESSORS).path);
    EXPECT_TRUE(Has(list,
                    "<td class=\"figure\">25</td><td class=\"figure\">985</td><td class=\"figure\">700</td>"
                    "<td>20 plausible</td><td class=\"figure\">5</td>"))
        << list;

    json summary = json::parse(Get(AddressOf(ROUTE_API_PROCESSORS).path))["processors"][0];
    EXPECT_DOUBLE_EQ(summary["medianCpuTresk"].get<double>(), 985);
    EXPECT_EQ(summary["basis"], "all");
    EXPECT_EQ(summary["basisCount"], 20);
    EXPECT_EQ(summary["implausibleCount"], 5);
    json model = json::parse(Get(ApiProcessorAddress(MODEL)));
    EXPECT_DOUBLE_EQ(model["medians"]["cpuTresk"].get<double>(), 985);
    EXPECT_EQ(model["scopeCount"], 20);
    // The history leaves the forged results out as well: 20, not 25.
    EXPECT_EQ(model["history"]["kernel"]["versions"][0]["count"], 20);

    const ResultRecord& forged = mForged[0];
    std::string id = DisplayId(forged.dbId, forged.filenameSalt);
    // The page escapes the apostrophe, so the reason is looked for in its HTML form.
    EXPECT_TRUE(Has(Get(DisplayAddress(id)), "Implausible: CPU Tresk 10\u00d7 the model&#39;s median of 985 over 20"));
    EXPECT_EQ(json::parse(Get(AddressBeforeValue(ROUTE_API_RESULT) + id))["plausible"], false);

    // The results share one kernel and one system, so there are no two versions to compare.
    EXPECT_TRUE(Has(Get(ChangesAddress(1)), "0 steps of the processor models' histories"));
    Get(ApiProcessorAddress("Cortex-X9"), 404);
    // The address already carries ?model=, so a further field is joined with an ampersand.
    Get(ApiProcessorAddress(MODEL) + "&" + CLEAN_FIELD + "=maybe", 400);
    Get(ChangesAddress(1) + "?page=0", 400);
}

// Runs the test once on each back end, with the back end in the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, ModelService, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
