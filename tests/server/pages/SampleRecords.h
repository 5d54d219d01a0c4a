#pragma once
// Registered results made in memory for the page and JSON tests: plausible
// machines whose every shown figure differs, so a swapped row, column or
// key shows.

#include <string>
#include <utility>
#include <vector>

#include "results/TestCatalog.h"
#include "server/storage/ModelHistory.h"
#include "server/storage/ResultRecord.h"

const char HOSTILE_MODEL[] = "<script>alert(1)</script>";
const char HOSTILE_OS[] = "\"'& </script><img src=x>";
const char HOSTILE_DEVICE[] = "</script><script>alert(2)</script>";

// Test i shows (1000 + 10 i) * scale in its unit, the encryption
// sub-results (300 + k) * scale, the extended-instructions ones
// (200 + k) * scale; CPU Tresk 1651.25 * scale, Memory Tresk 987.75 * scale.
inline ResultRecord SampleRecord(int64_t dbId, double scale = 1.0, const std::string& model = "Cortex-A9") {
    ResultRecord record;
    record.dbId = dbId;
    record.filenameSalt = 345;
    record.registeredAt = 1797365871;  // 2026-12-15 20:17:51 UTC
    record.processorModel = model;
    record.contentHash = std::string(63, 'c') + "d";
    StoredResults& results = record.results;
    results.path = "BL_20261215201751.ox";
    results.timeStamp = 20261215201751ULL;
    results.numTestProcesses = 4;
    results.machine = {"ARM " + model + " 4 Core 1500 MHz",
                       "Raspberry Pi Ltd",
                       "Raspberry Pi 3 Model B",
                       "Debian GNU/Linux 12 (bookworm)",
                       "6.1.0-18-armmp",
                       "armv7l_linux",
                       1,
                       4,
                       4,
                       1500,
                       2048};
    for (const TestDescriptor& test : TEST_CATALOG) {
        results.testResults[test.number] = scale * (1000 + 10 * test.number) * test.displayDivisor;
    }
    for (int k = 0; k < NUM_ENCRYPTION_SUBTESTS; k++) {
        results.encryptionSubResults[k] = scale * (300 + k) * TEST_CATALOG[CPU_TEST_ENCRYPTION].displayDivisor;
    }
    for (int k = 0; k < NUM_SIMD_SUBTESTS; k++) results.simdSubResults[k] = scale * (200 + k);
    results.cpuTresk = scale * 1651.25;
    results.memTresk = scale * 987.75;
    results.checksum = ChecksumStatus::Verified;
    return record;
}

// Medians at half the figures of SampleRecord(…, 1.0): ratios 2, latency 0.5.
inline ProcessorMedians HalfMedians(const std::string& model, int64_t resultCount) {
    ResultRecord half = SampleRecord(1, 0.5, model);
    ProcessorMedians medians;
    medians.processorModel = model;
    medians.resultCount = resultCount;
    for (int i = 0; i < NUM_TESTS; i++) medians.testResults[i] = half.results.testResults[i];
    medians.cpuTresk = half.results.cpuTresk;
    medians.memTresk = half.results.memTresk;
    return medians;
}

// `record` with signed evidence: every test clean but those given their own
// verdicts, three iterations around each figure (in the unit shown), placed
// on the model's kind; processor kinds "4× <model> 1500 MHz".
inline ResultRecord WithEvidence(ResultRecord record,
                                 const std::vector<std::pair<int, std::vector<std::string>>>& disturbed = {}) {
    ResultEvidence& evidence = record.evidence;
    evidence.present = true;
    evidence.signature = "signed";
    evidence.processorKinds = "4\u00d7 " + record.processorModel + " 1500 MHz";
    evidence.clean = disturbed.empty();
    for (const TestDescriptor& test : TEST_CATALOG) {
        double figure = record.results.testResults[test.number] / test.displayDivisor;
        evidence.tests[test.number] = {{"clean"}, {figure * 0.99, figure, figure * 1.01}, {record.processorModel}};
    }
    for (const auto& test : disturbed) evidence.tests[test.first].verdicts = test.second;
    return record;
}

// A model's history over 24 results: kernel versions `prefix`9, `prefix`10
// and `prefix`11 with eight results each, every figure within 1% of its
// base but Integer Math 30% lower from `prefix`11 on (the one step beyond
// the noise); Debian GNU/Linux 11 for the first eight, 12 for the rest (a
// step judged), and three results of another system.
inline ModelHistory SampleHistory(const std::string& model, const std::string& prefix = "6.1.0-") {
    std::vector<HistoryRow> rows;
    const char* versions[] = {"9", "10", "11"};
    for (int v = 0; v < 3; v++) {
        for (int i = 0; i < 8; i++) {
            HistoryRow row;
            row.kernel = prefix + versions[v];
            row.os = v == 0            ? "Debian GNU/Linux 11 (bullseye)"
                     : i < 3 && v == 2 ? "Fedora Linux 41"
                                       : "Debian GNU/Linux 12 (bookworm)";
            row.registeredAt = 1797365871 + 86400 * (v * 8 + i);
            double noise = 1 + 0.001 * ((i * 7 + v * 3) % 11 - 5);
            row.figures = {1651.25 * noise, 987.75 * noise};
            for (const TestDescriptor& test : TEST_CATALOG) {
                row.figures.push_back((1000 + 10 * test.number) * test.displayDivisor * noise);
            }
            if (v == 2) row.figures[2 + CPU_TEST_INTEGER] *= 0.7;
            rows.push_back(row);
        }
    }
    return TakeHistory(model, ResultScope::Clean, rows);
}
