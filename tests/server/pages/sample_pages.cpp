// Writes every page of the service, made from sample results with hostile
// texts, into a directory, and prints "ADDRESS FILE" per page: what a
// loopback server serves to the browser test.

#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "server/pages/PageAddresses.h"
#include "server/pages/Pages.h"
#include "server/pages/SampleRecords.h"

namespace {

// Creates or truncates the file, and prints the "ADDRESS FILE" line only once the stream reports
// no error, so a page that failed has no line on standard output. A directory that does not exist
// makes the open fail, which also ends in false here, because nothing creates it. Errors go to
// standard error to keep the list readable by a program.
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

// A board's history over fourteen kernel versions, 12 to 16 results each
// within about 2% of the bases, Integer Math 7% lower from 6.1.0-21 on;
// Debian GNU/Linux 11, then 12, and a few of Ubuntu.
ModelHistory RealisticHistory(const std::string& model) {
    std::vector<HistoryRow> rows;
    // The fixed seed makes the history identical on every run. The noise lambda holds this state
    // by reference, so each call advances it, and adding or moving a call shifts all later
    // figures.
    uint32_t state = 12345;
    auto noise = [&state] {
        // Unsigned 32-bit arithmetic wraps by definition, which the generator relies on. The low
        // bits of such a generator repeat quickly, so the next line drops 16 of them. A remainder
        // of 0 gives a factor of 0.98, 500 gives 1.0 and 999 gives 1.01996.
        state = state * 1103515245u + 12345u;
        return 1 + 0.04 * (double((state >> 16) % 1000) / 1000.0 - 0.5);
    };
    for (int v = 0; v < 14; v++) {
        for (int i = 0; i < 12 + v % 5; i++) {
            HistoryRow row;
            row.kernel = "6.1.0-" + std::to_string(13 + v) + "-arm64";
            // The Ubuntu case is tested first and so wins over the version split. It takes i = 6
            // and i = 13, which is one row for versions with 12 or 13 results and two for those
            // with 14 or more.
            row.os = i % 7 == 6 ? "Ubuntu 24.04.1 LTS"
                     : v < 6    ? "Debian GNU/Linux 11 (bullseye)"
                                : "Debian GNU/Linux 12 (bookworm)";
            // Versions start seven days apart and their rows spread over those seven days, so
            // versions never overlap in time. For v = 8 and i = 0 this is 1790000000 + 56 * 86400
            // = 1794838400, the time given for the kernel change on the changes page in main.
            row.registeredAt = 1790000000 + 86400 * (7 * v + i % 7);
            // Two leading figures come first, then one per catalog entry in catalog order, which
            // is why test indexes are offset by 2 wherever figures are addressed.
            row.figures = {1651.25 * noise(), 987.75 * noise()};
            for (const TestDescriptor& test : TEST_CATALOG) {
                row.figures.push_back((1000 + 10 * test.number) * test.displayDivisor * noise());
            }
            // v = 8 is the kernel numbered 13 + 8 = 21. The drop is applied after the noise, so
            // these rows still scatter around the lowered level.
            if (v >= 8) row.figures[2 + CPU_TEST_INTEGER] *= 0.93;
            rows.push_back(row);
        }
    }
    return TakeHistory(model, ResultScope::Clean, rows);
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
        // The first argument falls from 20 to 13 while the factor rises from 1.0 to 2.05. The
        // first four records share the hostile model, which the sameModel slice below depends on.
        ResultRecord record = SampleRecord(20 - i, 1.0 + 0.15 * i, i < 4 ? HOSTILE_MODEL : "Cortex-A72");
        record.results.machine.os = HOSTILE_OS;
        record.results.machine.device = HOSTILE_DEVICE;
        // Evidence on all but the last two, one test disturbed on every other.
        if (i < 6) {
            // Records 1, 3 and 5 get flags on the test of their own index; 0, 2 and 4 get an empty
            // list. Both branches spell out the type because a bare braced list cannot be an
            // operand of the conditional operator.
            record = WithEvidence(
                record,
                i % 2 ? std::vector<std::pair<int, std::vector<std::string>>>{{i, {"noisy", "throttled", "mixed"}}}
                      : std::vector<std::pair<int, std::vector<std::string>>>{});
            // The machine's probes drifting from result to result, the
            // memory probe missing on one; the first's runs back to back.
            record.evidence.reference = {2400.0 * (1 - 0.04 * i),
                                         i == 3 ? std::nullopt : std::optional<double>(11700.0 * (1 + 0.05 * i)),
                                         i == 0};
        }
        records.push_back(record);
    }
    // This is a reference into the vector, so records must not grow from here on.
    const ResultRecord& shown = records[0];
    std::vector<ResultRecord> sameModel(records.begin(), records.begin() + 4);
    std::vector<std::string> ids;
    // Kept in the order of records, so that the compare addresses name the same results, in the
    // same order, as the pages written for them.
    for (const ResultRecord& record : records) ids.push_back(DisplayId(record.dbId, record.filenameSalt));
    ResultFilter filter;
    filter.os = HOSTILE_OS;
    // Medians around the shown result's figures, so its chart varies.
    ProcessorMedians medians = HalfMedians(HOSTILE_MODEL, 4);
    // The factors run from 1.4 to 1.7 and repeat every seven tests.
    for (int i = 0; i < NUM_TESTS; i++) medians.testResults[i] *= 1.4 + 0.05 * (i % 7);
    Histogram cpu{1500, 3000, {2, 5, 9, 4, 1, 0, 1, 0, 0, 1}};
    Histogram memory{900, 1800, {1, 3, 8, 6, 2}};

    // The chain stops at the first failed write, leaving later pages unwritten and unlisted. Each
    // address must be built from the same values as its page, such as filter and 2 for the latest
    // page, or the server would show a page that disagrees with its own address.
    bool written =
        Write(dir, "display.html", DisplayAddress(shown), DisplayPage(shown, medians, sameModel)) &&
        Write(dir, "latest.html", LatestAddress(filter, 2), LatestPage(records, filter, 2, 8, 30)) &&
        Write(dir, "processors.html", "/processors",
              ProcessorsPage({{HOSTILE_MODEL, 4, 1900, 1100}, {"Cortex-A72", 4, 2900, 1500}})) &&
        Write(dir, "processor.html", ProcessorAddress(HOSTILE_MODEL),
              ProcessorPage(HalfMedians(HOSTILE_MODEL, 14), cpu, memory, sameModel, ResultScope::Clean,
                            {23, 20, 14, {{"mixed", 2}, {"noisy", 5}, {"throttled", 1}}, 3, 0},
                            SampleHistory(HOSTILE_MODEL, HOSTILE_DEVICE))) &&
        Write(
            dir, "processor-history.html", ProcessorAddress("Cortex-A72"),
            ProcessorPage(HalfMedians("Cortex-A72", 196), cpu, memory, {}, ResultScope::Clean,
                          {240, 230, 196, {{"noisy", 30}, {"throttled", 4}}, 2, 0}, RealisticHistory("Cortex-A72"))) &&
        Write(dir, "changes.html", ChangesAddress(1),
              ChangesPage({3,
                           {{"Cortex-A72",
                             "kernel",
                             "6.1.0-20-arm64",
                             "6.1.0-21-arm64",
                             1794838400,
                             {{2 + CPU_TEST_INTEGER, 0.93, 1.8e-3}}},
                            {HOSTILE_MODEL, "kernel", HOSTILE_OS, HOSTILE_DEVICE, 1794000000, {{0, 0.8, 2e-4}}},
                            {"Cortex-A53",
                             "os",
                             "Debian GNU/Linux 11 (bullseye)",
                             "Debian GNU/Linux 12 (bookworm)",
                             1793000000,
                             {{2 + MEMORY_TEST_WRITE, 1.12, 3e-6}, {1, 1.04, 0.02}}}},
                           1},
                          1, 50)) &&
        Write(dir, "compare-2.html", CompareAddress({ids[0], ids[1]}), ComparePage({records[0], records[1]})) &&
        Write(dir, "compare-8.html", CompareAddress(ids), ComparePage(records));
    return written ? 0 : 1;
}
