/*
 * Checks the JSON the API gives for single results, listings, the processors list and one
 * processor model. Most tests build sample records, pass them to one of the JSON functions and
 * parse the dumped text again, so they see what a client would read and not the value in memory.
 * Between them they pin down key names, null against absent values, what must stay out of the
 * text, and how hostile or broken stored strings come through. The tests share no state and need
 * no server or database.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "results/TestCatalog.h"
#include "server/api/JsonApi.h"
#include "server/pages/SampleRecords.h"

namespace {

using nlohmann::json;

// What a script reads: the JSON as text, parsed again.
json RoundTrip(const json& value) { return json::parse(value.dump()); }

TEST(ResultJson, KeysOfTheResultsFileAndTheMachineReadBack) {
    ResultRecord record = SampleRecord(12, 1.0, HOSTILE_MODEL);
    record.results.machine.os = HOSTILE_OS;
    json result = RoundTrip(ResultJson(record));

    // The id is the database id followed by the salt padded to five digits: 12 and 345 give 12
    // 00345, written without the gap.
    EXPECT_EQ(result["id"], "1200345");
    EXPECT_EQ(result["address"], "/baselines/V10/display.php?id=1200345");
    // The model holds markup. JSON carries it unchanged; escaping it for HTML is left to whoever
    // puts it on a page.
    EXPECT_EQ(result["processorModel"], HOSTILE_MODEL);
    EXPECT_EQ(result["registeredAt"], "2026-12-15T20:17:51Z");
    // The same moment as registeredAt, with its digits run together as one number.
    EXPECT_EQ(result["timeStamp"], 20261215201751ULL);
    EXPECT_EQ(result["testProcesses"], 4);
    EXPECT_DOUBLE_EQ(result["cpuTresk"].get<double>(), 1651.25);
    EXPECT_DOUBLE_EQ(result["memTresk"].get<double>(), 987.75);

    const json& machine = result["machine"];
    EXPECT_EQ(machine["processor"], "ARM " + std::string(HOSTILE_MODEL) + " 4 Core 1500 MHz");
    EXPECT_EQ(machine["os"], HOSTILE_OS);
    EXPECT_EQ(machine["device"], "Raspberry Pi 3 Model B");
    EXPECT_EQ(machine["manufacturer"], "Raspberry Pi Ltd");
    EXPECT_EQ(machine["kernel"], "6.1.0-18-armmp");
    EXPECT_EQ(machine["architecture"], "armv7l_linux");
    EXPECT_EQ(machine["sockets"], 1);
    EXPECT_EQ(machine["cores"], 4);
    EXPECT_EQ(machine["logicalProcessors"], 4);
    EXPECT_EQ(machine["mhz"], 1500);
    EXPECT_EQ(machine["memoryMiB"], 2048);

    // The count catches a surplus key, which the loop over the catalog would not notice.
    ASSERT_EQ(result["results"].size(), 16u);
    for (const TestDescriptor& test : TEST_CATALOG) {
        EXPECT_DOUBLE_EQ(result["results"][test.resultsKey].get<double>(), record.results.testResults[test.number])
            << test.resultsKey;
    }
    // The first three are compared with the record's own encryption figures, the other five with
    // the fixed figures of the sample record.
    const std::pair<const char*, double> subResults[] = {
        {"m_CPU_enc_SHA", record.results.encryptionSubResults[CPU_ENC_SHA]},
        {"m_CPU_enc_AES", record.results.encryptionSubResults[CPU_ENC_AES]},
        {"m_CPU_enc_ECDSA", record.results.encryptionSubResults[CPU_ENC_ECDSA]},
        {"CPU_mm", 200},
        {"CPU_sse", 201},
        {"CPU_fma", 202},
        {"CPU_avx", 203},
        {"CPU_avx512", 204},
    };
    ASSERT_EQ(result["subResults"].size(), 8u);
    for (const auto& sub : subResults) EXPECT_DOUBLE_EQ(result["subResults"][sub.first].get<double>(), sub.second);
}

TEST(ResultJson, EvidenceGivesEachTestsVerdictsAndIterationsAndIsNullWithout) {
    // Only sorting is given verdicts of its own; the other tests count as clean, as CPU_PRIME
    // shows below. One such test is enough to make the whole result not clean.
    ResultRecord record = WithEvidence(SampleRecord(12), {{CPU_TEST_SORTING, {"noisy", "throttled"}}});
    record.evidence.tests[MEMORY_TEST_LATENCY] = {};  // a test without evidence is left out
    // The memory figure is missing on purpose: it must come out as null with its key still there.
    record.evidence.reference = {2400.5, std::nullopt, true};
    json evidence = RoundTrip(ResultJson(record))["evidence"];
    EXPECT_EQ(evidence["signature"], "signed");
    EXPECT_EQ(evidence["processorKinds"], "4\u00d7 Cortex-A9 1500 MHz");
    EXPECT_EQ(evidence["clean"], false);
    // Each inner pair starts with a string, so the nested braces build an object. The plain lists
    // of strings further down build arrays.
    EXPECT_EQ(evidence["reference"],
              json({{"processorMops", 2400.5}, {"memoryReadMBps", nullptr}, {"backToBack", true}}));
    // Sixteen tests less the latency test emptied above.
    EXPECT_EQ(evidence["tests"].size(), 15u);
    const json& sorting = evidence["tests"]["CPU_SORTING"];
    EXPECT_EQ(sorting["verdicts"], json({"noisy", "throttled"}));
    EXPECT_EQ(sorting["placementKinds"], json({"Cortex-A9"}));
    ASSERT_EQ(sorting["iterations"].size(), 3u);
    EXPECT_DOUBLE_EQ(sorting["iterations"][1].get<double>(), 1030);
    EXPECT_EQ(evidence["tests"]["CPU_PRIME"]["verdicts"], json({"clean"}));

    json without = RoundTrip(ResultJson(SampleRecord(13)));
    // This has to come before the null check: operator[] on a json that is not const adds a
    // missing key with a null value, so the null check alone would pass without the key.
    ASSERT_TRUE(without.contains("evidence"));
    EXPECT_TRUE(without["evidence"].is_null());
}

TEST(ResultJson, TheDisplayIdIsTheOnlyHandle) {
    ResultRecord record = SampleRecord(987654, 1.0);
    // An id and a salt with distinctive digits, so that a hit in the text can hardly come from
    // some other figure.
    record.filenameSalt = 13579;
    std::string text = ResultJson(record).dump();
    EXPECT_EQ(text.find(record.contentHash), std::string::npos);
    for (const char* key : {"dbId", "DBId", "filenameSalt", "salt", "hash", "contentHash"}) {
        // The quotes around the name make this match whole keys only: "hash" is not found inside
        // "contentHash".
        EXPECT_EQ(text.find(std::string("\"") + key + "\""), std::string::npos) << key;
    }
    // DBId and salt appear only joined, in the id and its address.
    for (const char* part : {"987654", "13579"}) {
        size_t shown = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            // Both parts are checked against the full 11 digits. A hit on the salt, the part
            // starting with 1, first steps back over the 6 digits of the id.
            EXPECT_EQ(text.compare(at - (part[0] == '1' ? 6 : 0), 11, "98765413579"), 0) << text;
            shown++;
        }
        EXPECT_EQ(shown, 2u) << part;
    }
}

TEST(ResultListJson, PagingFiguresAndResultsInOrder) {
    json list = RoundTrip(ResultListJson({SampleRecord(7), SampleRecord(6)}, 2, 2, 11));
    EXPECT_EQ(list["page"], 2);
    EXPECT_EQ(list["pageSize"], 2);
    EXPECT_EQ(list["total"], 11);
    ASSERT_EQ(list["results"].size(), 2u);
    EXPECT_EQ(list["results"][0]["id"], "700345");
    EXPECT_EQ(list["results"][1]["id"], "600345");
    // A page without results still has an array, so a client can loop over it without a special
    // case.
    EXPECT_EQ(RoundTrip(ResultListJson({}, 1, 20, 0))["results"], json::array());
}

TEST(ProcessorsJson, ModelsWithCountsAndMediansOverTheirBasis) {
    // The second model leaves out scope, basis count and implausible count, so their defaults
    // apply and its basis reads "all".
    json processors = RoundTrip(
        ProcessorsJson({{"Cortex-A72", 12, 2400.5, 1300.25, ResultScope::Clean, 7, 2}, {HOSTILE_MODEL, 1, 0, 0}}));
    ASSERT_EQ(processors["processors"].size(), 2u);
    const json& first = processors["processors"][0];
    EXPECT_EQ(first["processorModel"], "Cortex-A72");
    EXPECT_EQ(first["resultCount"], 12);
    EXPECT_DOUBLE_EQ(first["medianCpuTresk"].get<double>(), 2400.5);
    EXPECT_DOUBLE_EQ(first["medianMemTresk"].get<double>(), 1300.25);
    EXPECT_EQ(first["address"], "/processor?model=Cortex-A72");
    EXPECT_EQ(first["api"], "/api/processor?model=Cortex-A72");
    EXPECT_EQ(first["basis"], "clean");
    EXPECT_EQ(first["basisCount"], 7);
    EXPECT_EQ(first["implausibleCount"], 2);
    EXPECT_EQ(processors["processors"][1]["basis"], "all");
    EXPECT_EQ(processors["processors"][1]["processorModel"], HOSTILE_MODEL);
    // In an address the model is percent-encoded, while processorModel above keeps the raw text.
    EXPECT_EQ(processors["processors"][1]["address"], "/processor?model=%3Cscript%3Ealert%281%29%3C%2Fscript%3E");
}

TEST(ResultJson, AnImplausibleResultSaysSoAndWhy) {
    ResultRecord record = SampleRecord(12);
    EXPECT_EQ(RoundTrip(ResultJson(record))["plausible"], true);
    EXPECT_TRUE(RoundTrip(ResultJson(record))["implausibleReason"].is_null());
    record.implausible = true;
    // The reason is set by hand and must come through word for word, the multiplication sign
    // included; nothing here works it out from the figures.
    record.implausibleReason = "CPU Tresk 9.8\u00d7 the model's median of 985 over 20 results";
    json result = RoundTrip(ResultJson(record));
    EXPECT_EQ(result["plausible"], false);
    EXPECT_EQ(result["implausibleReason"], record.implausibleReason);
}

TEST(ProcessorJson, CountsBasisMediansAndTheHistoryWithItsSteps) {
    // 30 results, 28 of them with evidence: 24 clean and 4 noisy. The 6 implausible ones are
    // counted separately.
    ModelVerdicts verdicts{30, 28, 24, {{"noisy", 4}}, 6, 0};
    ProcessorMedians medians = HalfMedians(HOSTILE_MODEL, 24);
    medians.scope = ResultScope::Clean;
    json model = RoundTrip(ProcessorJson(verdicts, ResultScope::Clean, medians, SampleHistory(HOSTILE_MODEL)));
    EXPECT_EQ(model["processorModel"], HOSTILE_MODEL);
    EXPECT_EQ(model["address"], "/processor?model=%3Cscript%3Ealert%281%29%3C%2Fscript%3E");
    EXPECT_EQ(model["resultCount"], 30);
    EXPECT_EQ(model["withEvidence"], 28);
    EXPECT_EQ(model["clean"], 24);
    EXPECT_EQ(model["implausibleCount"], 6);
    EXPECT_EQ(model["verdicts"]["noisy"], 4);
    EXPECT_EQ(model["basis"], "clean");
    EXPECT_EQ(model["scope"], "clean");
    EXPECT_EQ(model["scopeCount"], 24);
    // The medians are half the sample record's figures, here 825.625, so a value taken from a
    // sample record by mistake would not match.
    EXPECT_DOUBLE_EQ(model["medians"]["cpuTresk"].get<double>(), 1651.25 / 2);
    EXPECT_DOUBLE_EQ(model["medians"]["results"]["CPU_SORTING"].get<double>(), 1030 * 1000 / 2.0);

    const json& kernel = model["history"]["kernel"];
    ASSERT_EQ(kernel["versions"].size(), 3u);
    const json& last = kernel["versions"][2];
    EXPECT_EQ(last["version"], "6.1.0-11");
    EXPECT_EQ(last["count"], 8);
    EXPECT_EQ(last["firstRegistered"], "2026-12-31T20:17:51Z");
    const json& integer = last["figures"]["CPU_INTEGER_MATH"];
    EXPECT_NEAR(integer["median"].get<double>(), 700, 1);
    EXPECT_LE(integer["low"].get<double>(), integer["median"].get<double>());
    EXPECT_GE(integer["high"].get<double>(), integer["median"].get<double>());
    // Steps lie between neighbouring versions, so three kernels give two.
    ASSERT_EQ(kernel["steps"].size(), 2u);
    EXPECT_EQ(kernel["steps"][0]["beyondNoise"], false);
    const json& step = kernel["steps"][1];
    EXPECT_EQ(step["from"], "6.1.0-10");
    EXPECT_EQ(step["to"], "6.1.0-11");
    EXPECT_EQ(step["beyondNoise"], true);
    EXPECT_EQ(step["figures"]["CPU_INTEGER_MATH"]["beyondNoise"], true);
    // The ratio is new against old: about 0.7 means that 6.1.0-11 delivers some 30% less than
    // 6.1.0-10.
    EXPECT_NEAR(step["figures"]["CPU_INTEGER_MATH"]["ratio"].get<double>(), 0.7, 0.01);
    EXPECT_LT(step["figures"]["CPU_INTEGER_MATH"]["adjustedP"].get<double>(), 0.05);
    // One figure beyond the noise marks the whole step, even though CPU Tresk stays within it.
    EXPECT_EQ(step["figures"]["cpuTresk"]["beyondNoise"], false);
    // Too few results for an interval: null bounds.
    const json& fedora = model["history"]["os"]["versions"][2];
    EXPECT_EQ(fedora["version"], "Fedora Linux 41");
    EXPECT_TRUE(fedora["figures"]["memTresk"]["low"].is_null());
    // There are at least three os versions but a single step, so not every neighbouring pair gets
    // one.
    EXPECT_EQ(model["history"]["os"]["steps"].size(), 1u);
}

// Stored before its texts were checked: bytes that are not UTF-8 and
// characters a terminal acts on.
TEST(ResultJson, AStoredTextThatIsNotUtf8DoesNotTakeAListingDown) {
    // Neither byte can occur in UTF-8, and each becomes its own question mark.
    ResultRecord record = SampleRecord(12, 1.0, "Cortex\xff\xfe");
    // 0xC3 opens a two-byte character, but the bracket cannot continue it. Only the opening byte
    // is replaced and the bracket stays.
    record.results.machine.device = "Board \xc3(";
    // Two kinds of trouble: C0 AF is an overlong form, not valid UTF-8, and gives two question
    // marks. E2 80 A8 is valid, the line separator U+2028, and is replaced as one character, which
    // makes three.
    record.results.machine.os = "Debian \xc0\xaf\xe2\x80\xa8";
    ProcessorSummary summary;
    summary.processorModel = record.processorModel;
    summary.resultCount = 1;

    std::string listing, processors;
    // By default dump() throws on text that is not UTF-8, so a single bad record would cost the
    // client the whole listing.
    ASSERT_NO_THROW(listing = ResultListJson({record}, 1, 50, 1).dump());
    ASSERT_NO_THROW(processors = ProcessorsJson({summary}).dump());
    json result = json::parse(listing)["results"][0];
    EXPECT_EQ(result["processorModel"], "Cortex??");
    EXPECT_EQ(result["machine"]["device"], "Board ?(");
    EXPECT_EQ(result["machine"]["os"], "Debian ???");
    EXPECT_EQ(json::parse(processors)["processors"][0]["processorModel"], "Cortex??");
}

}  // namespace
