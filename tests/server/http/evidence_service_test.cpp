// The service on a loopback port with evidence: a results file registered
// with its evidence file shows its verdicts on its page and in the API, and
// a model's page counts its results' verdicts and takes its figures over
// the clean ones, on either back end.

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "bench/server/ServiceUnderTest.h"
#include "results/ServiceAddresses.h"
#include "server/pages/PageAddresses.h"
#include "server/pages/Pages.h"
#include "server/registration/EvidenceFiles.h"
#include "server/storage/StoreBackends.h"
#include "support/SavedResults.h"
#include "support/ScratchDirectory.h"

namespace {

const char NAME[] = "BL_20261216080000123.ox";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Binary mode gives the bytes as they are on disk, without line-end translation, so the evidence
// is made for exactly the contents that get registered.
std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class EvidenceService : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        mConnection = mDatabases.New();
        ASSERT_FALSE(mConnection.empty());
    }

    // Kept apart from SetUp so that a test can fill the database before the service opens it.
    void Start() {
        std::string error;
        // Here the service gets the connection and opens its own store on it.
        ASSERT_TRUE(mService.Start(mConnection, mScratch.Path(), 2, error)) << error;
        mClient = std::make_unique<httplib::Client>("127.0.0.1", mService.Port());
    }

    std::string Get(const std::string& address, int status = 200) {
        httplib::Result reply = mClient->Get(address.c_str());
        EXPECT_TRUE(reply) << address;
        if (!reply) return "";
        EXPECT_EQ(reply->status, status) << address << ": " << reply->body;
        return reply->body;
    }

    FreshDatabases mDatabases{GetParam()};
    std::string mConnection;
    ScratchDirectory mScratch;
    ServiceUnderTest mService;
    std::unique_ptr<httplib::Client> mClient;
};

TEST_P(EvidenceService, AResultRegisteredWithItsEvidenceShowsItsVerdicts) {
    Start();
    std::string results = mService.UploadDirectory() + "/" + NAME;
    Baseline record = ScaledRecord(1.0);
    // The results file has to be written first, because the evidence is made from its contents.
    SaveRecord(record, results);
    // The evidence lies beside the results file under the same name with .json added. The unnamed
    // stream is closed at the end of this statement, so the file is complete before the request
    // below.
    std::ofstream(results + ".json", std::ios::binary) << SignedEvidence(EvidenceFor(ReadText(results), NAME));

    // Asking for this address is what registers the uploaded file; the reply is plain text with
    // the new id and salt.
    std::string reply = Get(AddressBeforeValue(ROUTE_REGISTRATION) + std::string(NAME));
    ASSERT_TRUE(Has(reply, "Success: true")) << reply;
    // "Success: true\nDBId: N\nfilenameSalt: M\n"
    int64_t dbId = std::stoll(reply.substr(reply.find("DBId: ") + 6));
    int salt = std::stoi(reply.substr(reply.find("filenameSalt: ") + 14));
    std::string id = DisplayId(dbId, salt);

    std::string page = Get(DisplayAddress(id));
    EXPECT_TRUE(Has(page, "<th>Sorting</th>")) << page.substr(0, 200);
    EXPECT_TRUE(Has(page, "title=\"noisy\">~</td>"));
    // Sorting is the one noisy test, which leaves 15 of the 16.
    EXPECT_TRUE(Has(page, "Evidence: signed; 15 of 16 tests ran clean."));
    EXPECT_TRUE(Has(page, "4\u00d7 Cortex-A9 1500 MHz"));

    nlohmann::json api = nlohmann::json::parse(Get(AddressBeforeValue(ROUTE_API_RESULT) + id));
    EXPECT_EQ(api["evidence"]["tests"]["CPU_SORTING"]["verdicts"], nlohmann::json({"noisy"}));
    EXPECT_EQ(api["evidence"]["tests"]["CPU_SORTING"]["iterations"], nlohmann::json({1003, 1013, 993}));
}

// Twelve results of one model: six clean (CPU Tresk 1..6), four noisy on a
// test, one of them mixed as well, two without evidence (CPU Tresk 100).
TEST_P(EvidenceService, TheProcessorPageCountsVerdictsAndTakesTheCleanResultsByDefault) {
    {
        // The block closes this store before the service opens the same database.
        std::string error;
        std::unique_ptr<ResultStore> store = OpenResultStore(mConnection, error);
        ASSERT_TRUE(store) << error;
        for (int n = 1; n <= 12; n++) {
            ResultRecord record;
            record.processorModel = "Cortex-A9";
            // 60 letters and 4 digits, 1001 to 1012, give each result its own hash of 64
            // characters.
            record.contentHash = std::string(60, 'a') + std::to_string(1000 + n);
            record.results.path = NAME;
            record.results.timeStamp = 20261216080000ULL + n;
            // Results 1 to 6 get their own number, 7 to 10 get 50, and 11 and 12 get 100. The
            // groups lie far enough apart for the median to show which of them were counted.
            record.results.cpuTresk = n <= 6 ? n : n <= 10 ? 50 : 100;
            record.results.memTresk = 10;
            for (double& figure : record.results.testResults) figure = 1;
            // Results 11 and 12 keep a record without evidence, which is not the same as being
            // noisy: they have a line of their own on the page.
            if (n <= 10) {
                record.evidence.present = true;
                record.evidence.signature = "signed";
                record.evidence.clean = n <= 6;
                for (TestEvidenceRecord& test : record.evidence.tests) test.verdicts = {"clean"};
                if (n > 6) record.evidence.tests[2].verdicts = {"noisy"};
                // Result 10 is noisy on one test and mixed on another, so it counts in both lines:
                // 4 noisy and 1 mixed come from four results, not five.
                if (n == 10) record.evidence.tests[5].verdicts = {"mixed"};
            }
            Registration outcome;
            ASSERT_TRUE(store->Register(record, outcome, error)) << error;
        }
    }
    Start();
    std::string byDefault = Get(ProcessorAddress("Cortex-A9"));
    EXPECT_TRUE(Has(byDefault, "over the 6 clean results of 12")) << byDefault;
    // The median of 1 to 6 is the mean of 3 and 4.
    EXPECT_TRUE(Has(byDefault, "<th>CPU Tresk</th><td class=\"figure\">3.5</td>"));
    EXPECT_TRUE(Has(byDefault, "<th>noisy on a test or more</th><td class=\"figure\">4</td>"));
    EXPECT_TRUE(Has(byDefault, "<th>mixed on a test or more</th><td class=\"figure\">1</td>"));
    EXPECT_TRUE(Has(byDefault, "<th>no evidence</th><td class=\"figure\">2</td>"));

    std::string all = Get(ProcessorAddress("Cortex-A9", ResultScope::All));
    EXPECT_TRUE(Has(all, "over all 12 results"));
    // In order the twelve are 1 to 6, four times 50 and twice 100. The sixth and seventh are 6 and
    // 50, and their mean is 28.
    EXPECT_TRUE(Has(all, "<th>CPU Tresk</th><td class=\"figure\">28.0</td>")) << all;
    // A value the field does not know is refused with 400 and does not fall back to the default
    // scope.
    Get(ProcessorAddress("Cortex-A9") + "&" + CLEAN_FIELD + "=maybe", 400);
}

INSTANTIATE_TEST_SUITE_P(Backends, EvidenceService, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
