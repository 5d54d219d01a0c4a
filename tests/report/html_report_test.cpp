#include <gtest/gtest.h>
#include <sys/stat.h>

#include "report/HtmlReport.h"
#include "support/PlacedEvidence.h"
#include "support/SavedResults.h"
#include "support/ScratchDirectory.h"

namespace {

const std::string HOSTILE = "<script>alert('x')</script>&\"";

class HtmlReportOfSavedFiles : public testing::Test {
protected:
    void SetUp() override {
        Baseline first = ScaledRecord(1.0);
        first.mProcessor = HOSTILE;
        first.mOS = "</script><img src=x onerror=alert(1)>";
        Baseline second = ScaledRecord(1.5);
        SaveRecord(first, dir.File("a.ox"));
        SaveRecord(second, dir.File("b.ox"));
        WriteFileText(dir.File("b.ox.json"), R"({"schema_version": 1, "tests": [
            {"number": 1, "verdicts": ["throttled"], "iterations": [1400, 1600],
             "spread": {"median": 1500, "minimum": 1400, "maximum": 1600, "cv_percent": 9.43}}]})");
        std::vector<ComparedFile> files;
        std::vector<std::string> warnings;
        std::string error;
        ASSERT_TRUE(LoadComparedFiles({dir.File("a.ox"), dir.File("b.ox")}, files, error, warnings)) << error;
        comparison = CompareFiles(files);
    }

    ScratchDirectory dir;
    Comparison comparison;
};

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
    return count;
}

TEST_F(HtmlReportOfSavedFiles, TextFromFilesIsEscapedEverywhere) {
    std::string page = HtmlReport(comparison, "/* chart library */");
    EXPECT_EQ(page.find(HOSTILE), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;"), std::string::npos);
    // The library, the data and the drawing code: the only script ends.
    EXPECT_EQ(Count(page, "</script>"), 3u);
    EXPECT_NE(page.find("<script>/* chart library */</script>"), std::string::npos);
}

TEST_F(HtmlReportOfSavedFiles, TablesChartsAndEvidence) {
    std::string page = HtmlReport(comparison, "");
    size_t body = page.find("<table id=\"results\">");
    ASSERT_NE(body, std::string::npos);
    std::string results = page.substr(body, page.find("</tbody>", body) - body);
    EXPECT_EQ(Count(results, "<tr>"), 1u + 16u);  // header and the sixteen tests
    for (const char* id : {"chart-tresk", "chart-cpu", "chart-memory"}) {
        EXPECT_NE(page.find(std::string("<canvas id=\"") + id + "\">"), std::string::npos) << id;
    }
    EXPECT_NE(page.find("<table id=\"sub-results\">"), std::string::npos);
    EXPECT_NE(page.find("Encryption: AES"), std::string::npos);
    EXPECT_NE(page.find("<span class=\"marks\">T</span>"), std::string::npos);
    EXPECT_NE(page.find("<h2>Evidence</h2>"), std::string::npos);
    EXPECT_NE(page.find("1400, 1600"), std::string::npos);
    EXPECT_NE(page.find("9.43"), std::string::npos);
    EXPECT_EQ(page.find("http://"), std::string::npos);
    EXPECT_EQ(page.find("https://"), std::string::npos);
}

TEST_F(HtmlReportOfSavedFiles, KindsPlacementsAndRunsByKind) {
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
    EXPECT_NE(page.find("<th>Kind 2: Integer Math</th>", byKind), std::string::npos);
    EXPECT_NE(page.find("#2 kind 2: cpu0 (AMD EPYC, class 2 of 2)"), std::string::npos);
}

TEST_F(HtmlReportOfSavedFiles, MadeWithTheChartLibraryOrNotAtAll) {
    WriteFileText(dir.File("chart.js"), "/* library */");
    std::string error;
    std::string page;
    ASSERT_TRUE(MakeHtmlReport(comparison, dir.File("chart.js"), page, error)) << error;
    EXPECT_NE(page.find("/* library */"), std::string::npos);

    EXPECT_FALSE(MakeHtmlReport(comparison, dir.File("missing.js"), page, error));
    EXPECT_NE(error.find("libjs-chart.js"), std::string::npos) << error;
    WriteFileText(dir.File("bad.js"), "x = '</SCRIPT>';");
    EXPECT_FALSE(MakeHtmlReport(comparison, dir.File("bad.js"), page, error));
}

}  // namespace
