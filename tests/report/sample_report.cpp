// Writes two results files with signed evidence files of five runs a test
// beside them into a directory, for the browser test of the report's error
// bars (each test's figure the mean of its runs, as a run makes it):
// #2 is 20% faster at integer math with runs far apart, 10% better at every
// memory test, within the noise elsewhere, and has a single run of the prime
// test (spread unknown). Prints the two paths.

#include <nlohmann/json.hpp>

#include <iostream>
#include <string>
#include <vector>

#include "results/Baseline.h"
#include "results/TestCatalog.h"
#include "sidecar/EvidenceDocument.h"
#include "support/DescribedBoard.h"

namespace {

const std::vector<double> FIRST_SPREAD = {0.991, 1.006, 1.0, 0.995, 1.008};
const std::vector<double> SECOND_SPREAD = {1.004, 0.993, 1.009, 0.998, 0.996};

double Factor(int test) {
    if (test == CPU_TEST_INTEGER) return 1.2;
    if (test == MEMORY_TEST_LATENCY) return 1 / 1.1;
    return TEST_GROUPS[MEMORY_TEST_GROUP].Contains(test) ? 1.1 : 1.0;
}

// The record and its evidence: every test's runs around its figure.
bool Write(const std::string& path, bool second) {
    Baseline b = DescribedBoardAndSystem();
    if (second) b.mProcessor = "Cortex-A72 <b>&\"'</b>";
    nlohmann::json evidence{{"schema_version", 1}, {"tests", nlohmann::json::array()}};
    for (int test = 0; test < NUM_TESTS; test++) {
        double figure = 1000 + 10 * test;
        if (second) figure *= Factor(test);
        b.mTestResults[test] = figure;
        double shown = figure / TEST_CATALOG[test].displayDivisor;
        std::vector<double> runs;
        for (double factor : second ? SECOND_SPREAD : FIRST_SPREAD) runs.push_back(shown * factor);
        if (second && test == CPU_TEST_PRIME) runs = {shown};
        evidence["tests"].push_back({{"number", test}, {"verdicts", {"clean"}}, {"iterations", runs}});
    }
    b.mCpuTresk = second ? 1800 : 1650;
    b.mMemTresk = second ? 1100 : 999;
    if (!b.Save(path)) {
        std::cerr << "cannot save " << path << "\n";
        return false;
    }
    std::string error;
    if (!WriteEvidenceFile(path, nlohmann::ordered_json::parse(evidence.dump()), error)) {
        std::cerr << "cannot write " << path << ".json: " << error << "\n";
        return false;
    }
    std::cout << path << "\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: sample_report DIRECTORY\n";
        return 2;
    }
    std::string dir = argv[1];
    return Write(dir + "/first.ox", false) && Write(dir + "/second.ox", true) ? 0 : 1;
}
