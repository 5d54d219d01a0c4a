/*
 * Checks the HTML comparison report from end to end: results files are saved, loaded with
 * LoadComparedFiles, compared with CompareFiles, and the page text that comes back is searched.
 * The fixture prepares one comparison of two files, and tests that need other runs or placements
 * write more files into the same directory and take the same path. Evidence lies beside its
 * results file under the same name plus .json and has to be there before loading. Two helpers cut
 * out a table row or the charts' JSON, so that a match elsewhere in the page cannot satisfy a
 * check.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "report/HtmlReport.h"
#include "support/PlacedEvidence.h"
#include "support/SavedResults.h"
#include "support/ScratchDirectory.h"

namespace {

// Holds the characters that HTML escaping has to replace: both angle brackets, the single and the
// double quote, and the ampersand.
const std::string HOSTILE = "<script>alert('x')</script>&\"";

class HtmlReportOfSavedFiles : public testing::Test {
protected:
    void SetUp() override {
        Baseline first = ScaledRecord(1.0);
        first.mProcessor = HOSTILE;
        // Copied unescaped into one of the page's scripts, this text would end the script early
        // and bring in an image element. The count of script ends and the search for the image
        // both catch that.
        first.mOS = "</script><img src=x onerror=alert(1)>";
        Baseline second = WithFiguresOfRuns(ScaledRecord(1.5), {{CPU_TEST_FLOAT, {1400, 1600}}});
        SaveRecord(first, dir.File("a.ox"));
        SaveRecord(second, dir.File("b.ox"));
        // Only the second file gets evidence. Its runs of 1400 and 1600 have the median 1500, and
        // their sample standard deviation of 141.4 is 9.43% of the mean.
        WriteFileText(dir.File("b.ox.json"), R"({"schema_version": 1, "tests": [
            {"number": 1, "verdicts": ["throttled"], "iterations": [1400, 1600],
             "spread": {"median": 1500, "minimum": 1400, "maximum": 1600, "cv_percent": 9.43}}]})");
        std::vector<ComparedFile> files;
        std::vector<std::string> warnings;
        std::string error;
        // A fatal failure in SetUp keeps the test body from running on an empty comparison.
        ASSERT_TRUE(LoadComparedFiles({dir.File("a.ox"), dir.File("b.ox")}, files, error, warnings)) << error;
        comparison = CompareFiles(files);
    }

    ScratchDirectory dir;
    Comparison comparison;
};

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Moves on by one character after a match, so overlapping matches count too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
    return count;
}

TEST_F(HtmlReportOfSavedFiles, TextFromFilesIsEscapedEverywhere) {
    std::string page = HtmlReport(comparison, "/* chart library */");
    EXPECT_EQ(page.find(HOSTILE), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;"), std::string::npos);
    // The error bars' plugin, the library, the data and the drawing code:
    // the only script ends.
    EXPECT_EQ(Count(page, "</script>"), 4u);
    EXPECT_NE(page.find("<script>/* chart library */</script>"), std::string::npos);
}

TEST_F(HtmlReportOfSavedFiles, TablesChartsAndEvidence) {
    std::string page = HtmlReport(comparison, "");
    size_t body = page.find("<table id=\"results\">");
    ASSERT_NE(body, std::string::npos);
    // Cuts the text at the end of this table's body, so that rows of later tables do not enter the
    // count.
    std::string results = page.substr(body, page.find("</tbody>", body) - body);
    EXPECT_EQ(Count(results, "<tr>"), 1u + 16u);  // header and the sixteen tests
    for (const char* id : {"chart-tresk", "chart-cpu", "chart-memory"}) {
        EXPECT_NE(page.find(std::string("<canvas id=\"") + id + "\">"), std::string::npos) << id;
    }
    EXPECT_NE(page.find("<table id=\"sub-results\">"), std::string::npos);
    EXPECT_NE(page.find("Encryption: AES"), std::string::npos);
    EXPECT_NE(page.find("<span class=\"marks\">TU</span>"), std::string::npos);  // U: its evidence is unsigned
    EXPECT_NE(page.find("<h2>Evidence</h2>"), std::string::npos);
    EXPECT_NE(page.find("1400, 1600"), std::string::npos);
    EXPECT_NE(page.find("9.43"), std::string::npos);
    // The chart library passed in is empty, so a web address found here cannot come from it. The
    // page must stand without loading anything from the network.
    EXPECT_EQ(page.find("http://"), std::string::npos);
    EXPECT_EQ(page.find("https://"), std::string::npos);
}

TEST_F(HtmlReportOfSavedFiles, KindsPlacementsAndRunsByKind) {
    // The fixture's evidence has no placements, so this test saves a pair of its own.
    Baseline first = ScaledRecord(1.0);
    Baseline second = ScaledRecord(2.0);
    SaveRecord(first, dir.File("c.ox"));
    SaveRecord(second, dir.File("d.ox"));
    WritePlacedEvidence(first, dir.File("c.ox"), 1);
    WritePlacedEvidence(second, dir.File("d.ox"), 0);
    std::vector<ComparedFile> files;
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(LoadComparedFiles({dir.File("c.ox"), dir.File("d.ox")}, files, error, warnings)) << error;
    std::string page = HtmlReport(CompareFiles(files), "");
    EXPECT_NE(page.find("<tr><th>Processor kinds</th><td>1× AMD EPYC (class 1 of 2) + 1× AMD EPYC (class 2 of 2, 80% "
                        "speed)</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<span class=\"marks\">M</span>"), std::string::npos);
    EXPECT_NE(page.find("2120 <span class=\"marks\">P</span>"), std::string::npos);
    size_t byKind = page.find("<table id=\"results-by-kind\">");
    ASSERT_NE(byKind, std::string::npos);
    // The search begins at the table, so the same heading earlier in the page would not do.
    EXPECT_NE(page.find("<th>Kind 2: Integer Math</th>", byKind), std::string::npos);
    EXPECT_NE(page.find("#2 kind 2: cpu0 (AMD EPYC, class 2 of 2)"), std::string::npos);
}

// One row of the results table: from its heading to the row's end.
std::string ResultsRow(const std::string& page, const std::string& test) {
    // If the table is missing, the second search starts at npos and finds nothing, so one check
    // after both is enough. The empty string returned then fails the caller's search for a cell.
    size_t table = page.find("<table id=\"results\">");
    size_t at = page.find("<tr><th>" + test + "</th>", table);
    if (table == std::string::npos || at == std::string::npos) return "";
    return page.substr(at, page.find("</tr>", at) - at);
}

// Returns null when the page has no data block. The text is cut at the first script end, so an
// unescaped one inside the data would leave broken JSON and make parse throw.
nlohmann::json ChartData(const std::string& page) {
    const std::string open = "<script type=\"application/json\" id=\"chart-data\">";
    size_t at = page.find(open);
    if (at == std::string::npos) return nullptr;
    at += open.size();
    return nlohmann::json::parse(page.substr(at, page.find("</script>", at) - at));
}

// Five runs a test in both files: the integer test far apart (20% faster in
// #2), the floating-point test overlapping, the prime test a single run in #2.
TEST_F(HtmlReportOfSavedFiles, RatiosToldFromTheNoiseAndRunsAsErrorBars) {
    // Both lists add up to 5000, a mean of 1000, so the ratio of the figures comes from the scale
    // alone: 1.20 for the integer test and 1.00 for the floating-point test.
    const double first[] = {998, 1004, 1000, 996, 1002};
    const double second[] = {1001, 997, 1003, 999, 1000};
    nlohmann::json a{{"schema_version", 1}, {"tests", nlohmann::json::array()}};
    // Copied while the tests array is still empty, so that each document then collects its own
    // runs.
    nlohmann::json b = a;
    RunsOfTests runsOfA, runsOfB;
    for (int test = 0; test < NUM_TESTS; test++) {
        double scale = test == CPU_TEST_INTEGER ? 1.2 : 1.0;
        std::vector<double> runsA, runsB;
        for (int i = 0; i < 5; i++) {
            runsA.push_back(first[i] / 1000 * (1000 + 10 * test));
            runsB.push_back(second[i] / 1000 * (1000 + 10 * test) * scale);
        }
        // One run tells nothing about spread: the ratio is still shown, but with a question mark
        // in the table and a null interval in the chart.
        if (test == CPU_TEST_PRIME) runsB = {1020};
        a["tests"].push_back({{"number", test}, {"iterations", runsA}});
        b["tests"].push_back({{"number", test}, {"iterations", runsB}});
        runsOfA.push_back({test, runsA});
        runsOfB.push_back({test, runsB});
    }
    // Each file's figures are its runs' means, as a run makes them.
    Baseline one = WithFiguresOfRuns(ScaledRecord(1.0), runsOfA);
    Baseline two = WithFiguresOfRuns(ScaledRecord(1.0), runsOfB);
    SaveRecord(one, dir.File("e.ox"));
    SaveRecord(two, dir.File("f.ox"));
    WriteFileText(dir.File("e.ox.json"), a.dump());
    WriteFileText(dir.File("f.ox.json"), b.dump());
    std::vector<ComparedFile> files;
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(LoadComparedFiles({dir.File("e.ox"), dir.File("f.ox")}, files, error, warnings)) << error;
    Comparison compared = CompareFiles(files);
    std::string page = HtmlReport(compared, "");

    // Five runs against five without overlap are one extreme of 252 possible splits, so an exact
    // two-sided rank test gives p = 2/252 = 0.0079. The ratios of single runs lie between 1.2 *
    // 997 / 1004 = 1.192 and 1.2 * 1003 / 996 = 1.208, which round to the limits shown.
    std::string integer = ResultsRow(page, "Integer Math");
    EXPECT_NE(integer.find("<td class=\"ratio significant\" title=\"p 0.0079, in brackets its 95% interval\">1.20 "
                           "<span class=\"interval\">[1.19–1.21]</span></td>"),
              std::string::npos)
        << integer;
    // For overlapping runs the cell shows a sign instead of a ratio, so that noise is not read as
    // a difference.
    std::string same = ResultsRow(page, "Floating Point Math");
    EXPECT_NE(same.find("<td class=\"ratio noise\" title=\"within the noise: p "), std::string::npos) << same;
    EXPECT_NE(same.find("\">≈</td>"), std::string::npos) << same;
    std::string prime = ResultsRow(page, "Prime Numbers");
    EXPECT_NE(prime.find("1.00 <span class=\"spread\" title=\"spread unknown\">[?]</span>"), std::string::npos)
        << prime;
    EXPECT_NE(page.find("Hodges-Lehmann ratio of the runs with its exact 95% interval"), std::string::npos);
    EXPECT_EQ(Count(page, "run with -i 5 or more."), 1u);

    // The CPU chart: #2's bars are the shown ratios, with their intervals
    // and every run of both files as a ratio to #1's figure.
    nlohmann::json charts = ChartData(page);
    // Null has size 0, so a missing data block stops the test here, before the indexing below.
    ASSERT_EQ(charts.size(), 3u);
    const nlohmann::json& cpu = charts[1];
    EXPECT_EQ(cpu["canvas"], "chart-cpu");
    const nlohmann::json& later = cpu["datasets"][1];
    EXPECT_NEAR(later["data"][CPU_TEST_INTEGER].get<double>(), 1.2, 0.01);
    ASSERT_TRUE(later["intervals"][CPU_TEST_INTEGER].is_array());
    EXPECT_GT(later["intervals"][CPU_TEST_INTEGER][0].get<double>(), 1.15);
    // The interval spans 1.0, in agreement with the table, which calls this test noise.
    EXPECT_LT(later["intervals"][CPU_TEST_FLOAT][0].get<double>(), 1.0);
    EXPECT_GT(later["intervals"][CPU_TEST_FLOAT][1].get<double>(), 1.0);
    EXPECT_TRUE(later["intervals"][CPU_TEST_PRIME].is_null());
    EXPECT_EQ(later["runs"][CPU_TEST_PRIME].size(), 1u);
    ASSERT_EQ(cpu["datasets"][0]["runs"][CPU_TEST_INTEGER].size(), 5u);
    // The run of 1004 over the file's own mean of 1000 gives 1.004; the test's base figure cancels
    // out.
    EXPECT_DOUBLE_EQ(cpu["datasets"][0]["runs"][CPU_TEST_INTEGER][1].get<double>(), 1.004);
    EXPECT_TRUE(cpu["datasets"][0]["intervals"][CPU_TEST_INTEGER].is_null());  // #1 is the reference
    EXPECT_FALSE(charts[0]["datasets"][0].contains("intervals"));              // the Tresk scores have none
    // The plugin that draws them is in the page, after the body's text.
    EXPECT_NE(page.find("Chart.register({\n      id: 'ombrixSpread'"), std::string::npos);
    // Relies on the check before it: a missing plugin would give npos, the largest position, and
    // pass this comparison.
    EXPECT_LT(page.find("<h2>Evidence</h2>"), page.find("id: 'ombrixSpread'"));

    // Without runs to show, the page has no plugin and the charts no intervals.
    for (ComparedFile& file : files) file.evidenceSought = false;
    std::string plain = HtmlReport(CompareFiles(files), "");
    EXPECT_EQ(plain.find("ombrixSpread"), std::string::npos);
    EXPECT_FALSE(ChartData(plain)[1]["datasets"][1].contains("intervals"));
    EXPECT_NE(ResultsRow(plain, "Integer Math").find("<td class=\"ratio\">1.20</td>"), std::string::npos);
}

TEST_F(HtmlReportOfSavedFiles, MadeWithTheChartLibraryOrNotAtAll) {
    WriteFileText(dir.File("chart.js"), "/* library */");
    std::string error;
    std::string page;
    ASSERT_TRUE(MakeHtmlReport(comparison, dir.File("chart.js"), page, error)) << error;
    EXPECT_NE(page.find("/* library */"), std::string::npos);

    EXPECT_FALSE(MakeHtmlReport(comparison, dir.File("missing.js"), page, error));
    EXPECT_NE(error.find("libjs-chart.js"), std::string::npos) << error;
    // HTML matches end tags in any letter case, so a library with this text would close its own
    // inline script. The report is refused instead.
    WriteFileText(dir.File("bad.js"), "x = '</SCRIPT>';");
    EXPECT_FALSE(MakeHtmlReport(comparison, dir.File("bad.js"), page, error));
}

}  // namespace
