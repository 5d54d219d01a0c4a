#pragma once
// Evidence files as the program writes them beside a results file, for the
// registration and service tests.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "results/Checksum.h"
#include "results/ResultsFile.h"
#include "results/TestCatalog.h"
#include "sidecar/EvidenceSignature.h"

// An evidence document for the results file `resultsText` (noisy on
// Sorting, clean elsewhere), as the program writes one.
inline nlohmann::ordered_json EvidenceFor(const std::string& resultsText, const std::string& name) {
    SignedResultsText results;
    EXPECT_TRUE(SplitSignedResultsText(resultsText, results));
    nlohmann::ordered_json tests = nlohmann::ordered_json::array();
    for (int t = 0; t < NUM_TESTS; t++) {
        tests.push_back({{"number", t},
                         {"iterations", {1000 + t, 1010 + t, 990 + t}},
                         {"verdicts", {t == CPU_TEST_SORTING ? "noisy" : "clean"}},
                         {"placement_kinds", {"Cortex-A9"}}});
    }
    return {{"schema_version", 1},
            {"results_file", name},
            {"results_checksum", results.storedChecksum},
            {"machine", {{"processor_kinds", "4\u00d7 Cortex-A9 1500 MHz"}}},
            {"tests", tests}};
}

inline std::string SignedEvidence(const nlohmann::ordered_json& document) {
    return SignedEvidenceText(document, vgc23eu48cfjtzcb());
}
