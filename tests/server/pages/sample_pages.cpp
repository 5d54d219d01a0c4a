// Writes every page of the service, made from sample results with hostile
// texts, into a directory, and prints "ADDRESS FILE" per page: what a
// loopback server serves to the browser test.

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "server/pages/PageAddresses.h"
#include "server/pages/Pages.h"
#include "server/pages/SampleRecords.h"

namespace {

bool Write(const std::string& dir, const std::string& name, const std::string& address, const std::string& page) {
    std::ofstream file(dir + "/" + name);
    file << page;
    if (!file.good()) {
        std::cerr << "cannot write " << dir << "/" << name << "\n";
        return false;
    }
    std::cout << address << " " << dir << "/" << name << "\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: sample_pages DIRECTORY\n";
        return 2;
    }
    std::string dir = argv[1];
    std::vector<ResultRecord> records;
    for (int i = 0; i < 8; i++) {
        ResultRecord record = SampleRecord(20 - i, 1.0 + 0.15 * i, i < 4 ? HOSTILE_MODEL : "Cortex-A72");
        record.results.machine.os = HOSTILE_OS;
        record.results.machine.device = HOSTILE_DEVICE;
        // Evidence on all but the last two, one test disturbed on every other.
        if (i < 6)
            record = WithEvidence(
                record,
                i % 2 ? std::vector<std::pair<int, std::vector<std::string>>>{{i, {"noisy", "throttled", "mixed"}}}
                      : std::vector<std::pair<int, std::vector<std::string>>>{});
        records.push_back(record);
    }
    const ResultRecord& shown = records[0];
    std::vector<ResultRecord> sameModel(records.begin(), records.begin() + 4);
    std::vector<std::string> ids;
    for (const ResultRecord& record : records) ids.push_back(DisplayId(record.dbId, record.filenameSalt));
    ResultFilter filter;
    filter.os = HOSTILE_OS;
    // Medians around the shown result's figures, so its chart varies.
    ProcessorMedians medians = HalfMedians(HOSTILE_MODEL, 4);
    for (int i = 0; i < NUM_TESTS; i++) medians.testResults[i] *= 1.4 + 0.05 * (i % 7);
    Histogram cpu{1500, 3000, {2, 5, 9, 4, 1, 0, 1, 0, 0, 1}};
    Histogram memory{900, 1800, {1, 3, 8, 6, 2}};

    bool written =
        Write(dir, "display.html", DisplayAddress(shown), DisplayPage(shown, medians, sameModel)) &&
        Write(dir, "latest.html", LatestAddress(filter, 2), LatestPage(records, filter, 2, 8, 30)) &&
        Write(dir, "processors.html", "/processors",
              ProcessorsPage({{HOSTILE_MODEL, 4, 1900, 1100}, {"Cortex-A72", 4, 2900, 1500}})) &&
        Write(dir, "processor.html", ProcessorAddress(HOSTILE_MODEL),
              ProcessorPage(HalfMedians(HOSTILE_MODEL, 14), cpu, memory, sameModel, ResultScope::Clean,
                            {23, 20, 14, {{"mixed", 2}, {"noisy", 5}, {"throttled", 1}}})) &&
        Write(dir, "compare-2.html", CompareAddress({ids[0], ids[1]}), ComparePage({records[0], records[1]})) &&
        Write(dir, "compare-8.html", CompareAddress(ids), ComparePage(records));
    return written ? 0 : 1;
}
