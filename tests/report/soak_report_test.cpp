// The soak files' timeline page: every text from the files escaped, the
// chart's lines per file on their axes, the slow-down marked, an edited
// file marked.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "report/SoakReport.h"

namespace {

const std::string HOSTILE = "<script>alert('x')</script>&\"";

// A board that throttles at `slowsAt` seconds (never: steady), its
// processor and its zone named as the caller says.
SoakFile Board(const std::string& path, std::optional<double> slowsAt, const std::string& name) {
    // The file starts out with a signature that holds; a test that needs another state changes it
    // afterwards.
    SoakFile file;
    file.path = path;
    file.signature = EvidenceSignature::Signed;
    file.processor = name;
    SoakRecord& record = file.record;
    record.settings = {CPU_TEST_SIMD, "Extended Instructions (NEON)", "Million Matrices/s", 2, 6, 4, ""};
    record.kindsLine = "4× " + name;
    record.kinds = {{name, {0, 1, 2, 3}}};
    record.policies = {{"policy0", {0, 1, 2, 3}, 600, 1500, "ondemand"}};
    record.zones = {{"thermal_zone0", name, 80}};
    record.clockSource = "scaling_cur_freq";
    record.plannedSeconds = record.endedSeconds = 120;
    // Both ends count, which makes 121 samples.
    for (int t = 0; t <= 120; t++) {
        // The optional is tested before it is read; for a steady board it is empty and slow stays
        // false.
        bool slow = slowsAt && t >= *slowsAt;
        SoakSample sample;
        sample.seconds = t;
        sample.policyMHz = {slow ? 1000.0 : 1500.0};
        // The zone warms by half a degree a second from 50 °C, so second 56 has 78 °C, and a board
        // that slows at 57 stays at 80 °C from then on. A steady board climbs to 110 °C by second
        // 120 and must still be reported as steady.
        sample.zoneCelsius = {slow ? 80.0 : 50 + t / 2.0};
        record.samples.push_back(sample);
    }
    for (int run = 0; run < 15; run++) {
        // Runs last six seconds with two between them: 1 to 7, 9 to 15, up to 113 to 119, inside
        // the 120 recorded seconds. For a slow-down at 57 the eighth run starts at 1 + 8 * 7 = 57
        // and is the first slow one.
        double start = 1 + 8 * run;
        bool slow = slowsAt && start >= *slowsAt;
        record.runs.push_back({run + 1, start, start + 6, slow ? 1000.0 : 1500.0, {"clean"}});
    }
    return file;
}

nlohmann::json ChartData(const std::string& page) {
    const std::string open = "<script type=\"application/json\" id=\"chart-data\">";
    size_t start = page.find(open);
    // Null has size 0, so the caller's check on the number of charts fails when the data block is
    // missing.
    if (start == std::string::npos) return nullptr;
    start += open.size();
    return nlohmann::json::parse(page.substr(start, page.find("</script>", start) - start));
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
    return count;
}

TEST(SoakReport, OverlaysTheFilesOnOneTimelineWithTheSlowDownMarked) {
    std::vector<SoakFile> files = {Board("without-fan.json", 57.0, "Cortex-A72 1500 MHz"),
                                   Board("with-fan.json", std::nullopt, "Cortex-A72 1500 MHz")};
    std::string page = SoakReport(files, "/* chart library */");
    nlohmann::json charts = ChartData(page);
    ASSERT_EQ(charts.size(), 1u);
    const nlohmann::json& chart = charts[0];
    EXPECT_EQ(chart["type"], "timeline");
    std::vector<std::string> labels;
    for (const nlohmann::json& series : chart["series"]) labels.push_back(series["label"]);
    // Each file adds three lines, and their order matters because the checks below pick series by
    // index: 3 is the second file's figure. Labels count files from 1, colours from 0.
    EXPECT_EQ(labels, (std::vector<std::string>{"#1 figure (% of burst)", "#1 clock (MHz)", "#1 temperature (°C)",
                                                "#2 figure (% of burst)", "#2 clock (MHz)", "#2 temperature (°C)"}));
    EXPECT_EQ(chart["series"][1]["axis"], "right");
    EXPECT_EQ(chart["series"][2]["axis"], "left");
    EXPECT_EQ(chart["series"][3]["colour"], 1);
    // Each run at the middle of its span, as a share of the first; time in minutes.
    EXPECT_EQ(chart["series"][0]["points"][0], nlohmann::json::array({4.0 / 60, 100.0}));
    // The fifteenth run made 1000 against the first run's 1500, so 66.7%, which the page's text
    // gives as 67%.
    EXPECT_NEAR(chart["series"][0]["points"][14][1].get<double>(), 100.0 * 1000 / 1500, 1e-9);
    ASSERT_EQ(chart["markers"].size(), 1u) << "only the board that slowed";
    // The marker's position is in minutes, 0.95 here, while its label keeps the seconds.
    EXPECT_NEAR(chart["markers"][0]["x"].get<double>(), 57.0 / 60, 1e-9);
    EXPECT_EQ(chart["markers"][0]["label"], "#1 slow-down at 57 s");

    EXPECT_NE(page.find("throttled after 57 s: sustained 67% of burst, clock 1500 → 1000 MHz at 80 °C (thermal)"),
              std::string::npos);
    EXPECT_NE(page.find("steady: sustained 100% of burst"), std::string::npos);
    EXPECT_NE(page.find("<canvas id=\"soak-timeline\">"), std::string::npos);
    EXPECT_EQ(Count(page, "<td>verified</td>"), 2u);
}

TEST(SoakReport, TextFromTheFilesIsEscapedAndAnEditedFileMarked) {
    // The hostile text goes in as the path, the processor, the kind and the zone name, and below
    // also as an entry of cannotSee, so one page covers all these ways in.
    std::vector<SoakFile> files = {Board(HOSTILE, 57.0, HOSTILE)};
    files[0].signature = EvidenceSignature::Mismatch;
    files[0].record.cannotSee = {HOSTILE};
    std::string page = SoakReport(files, "/* chart library */");
    EXPECT_EQ(page.find(HOSTILE), std::string::npos);
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;"), std::string::npos);
    // The library, the data and the drawing code: the only script ends.
    EXPECT_EQ(Count(page, "</script>"), 3u);
    EXPECT_NE(page.find("<td class=\"mismatch\">MISMATCH</td>"), std::string::npos);
    // Reading a label back shows that the data block still parses with the hostile names in the
    // record.
    EXPECT_EQ(ChartData(page)[0]["series"][1]["label"], "#1 clock (MHz)");
}

}  // namespace
