/*
 * Checks how a report page is put together, from single elements up to the whole document. Chart
 * descriptions and a chart library, inlined or given by address, go into a PageParts, and
 * HtmlDocument turns that into one text. The same hostile string is passed in as title, label and
 * cell, and the tests then count script tags and parse the chart data back out of the page. The
 * last test covers reading the library from disk, with stricter rules when it is to be written
 * into a page.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "html/ChartLibrary.h"
#include "html/Charts.h"
#include "html/Elements.h"
#include "html/PageShell.h"
#include "support/ScratchDirectory.h"

namespace {

using nlohmann::json;

// Tries to close a script and open another, then adds both quotes and an ampersand, so one string
// covers script, text and attribute contexts.
const char HOSTILE[] = "</script><script>alert(1)</script>\"'&";

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
    return count;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Elements, EscapeTheirTextAndAddressButNotTheirMarkup) {
    EXPECT_EQ(Cell(HOSTILE), "<td>&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;&quot;&#39;&amp;</td>");
    EXPECT_EQ(Cell("2.00", "ratio"), "<td class=\"ratio\">2.00</td>");
    EXPECT_EQ(HeadCell("A & B"), "<th>A &amp; B</th>");
    EXPECT_EQ(Link("/processor?model=A%26B&x=\"", "<b>"),
              "<a href=\"/processor?model=A%26B&amp;x=&quot;\">&lt;b&gt;</a>");
    // The id is escaped, but the rows are taken as finished markup, so callers must escape cell
    // text first, as Cell does.
    EXPECT_EQ(Table("t\"", "<tr><th>h</th></tr>", "<tr><td>r</td></tr>\n"),
              "<table id=\"t&quot;\">\n<thead><tr><th>h</th></tr></thead>\n<tbody>\n<tr><td>r</td></tr>\n</tbody>\n"
              "</table>");
    EXPECT_EQ(Table("", "", "", "<tr><td>f</td></tr>\n"),
              "<table>\n<thead></thead>\n<tbody>\n</tbody>\n<tfoot>\n<tr><td>f</td></tr>\n</tfoot>\n</table>");
}

PageParts SamplePage(const ChartLibrary& library, const json& charts) {
    PageParts page;
    page.title = HOSTILE;
    page.style = "body { margin: 0; }";
    page.body = "<main>as written</main>\n";
    page.charts = charts;
    page.library = library;
    return page;
}

json HostileChart() {
    // The null is a gap in the data and has to survive the way through the page and back.
    json datasets = json::array({{{"label", HOSTILE}, {"data", {1.0, nullptr}}}});
    return BarChart("chart-x", HOSTILE, {"a", HOSTILE}, datasets);
}

// The library placed as each page needs it, the data readable back, and no
// outside text able to end a script: only the page's own three scripts end.
TEST(PageShell, PlacesTheChartLibraryInlineOrByAddress) {
    json charts = json::array({HostileChart()});
    std::string inlined = HtmlDocument(SamplePage(ChartLibrary::Inlined("/* the library */"), charts));
    std::string served = HtmlDocument(SamplePage(ChartLibrary::At("/static/chart.min.js"), charts));

    EXPECT_TRUE(Has(inlined, "<script>/* the library */</script>\n<script type=\"application/json\""));
    EXPECT_FALSE(Has(inlined, "src="));
    EXPECT_TRUE(Has(served, "<script src=\"/static/chart.min.js\"></script>\n<script type=\"application/json\""));
    for (const std::string& page : {inlined, served}) {
        EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">", 0), 0u);
        EXPECT_TRUE(Has(page, "<title>&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;&quot;&#39;&amp;</title>"));
        EXPECT_TRUE(Has(page, "<style>body { margin: 0; }</style>"));
        EXPECT_TRUE(Has(page, "<body>\n<main>as written</main>\n<script"));
        // The three are the library, the chart data and the page's own code; a fourth would mean
        // that outside text had opened or closed one.
        EXPECT_EQ(Count(page, "</script>"), 3u);
        EXPECT_EQ(Count(page, "<script"), 3u);
        // The expected ending is exactly 16 characters long, newlines included.
        EXPECT_EQ(page.substr(page.size() - 16), "</body>\n</html>\n");

        const std::string open = "<script type=\"application/json\" id=\"chart-data\">";
        size_t start = page.find(open) + open.size();
        // Cutting at the next closing tag gives the whole data only because the JSON itself holds
        // no "<".
        json back = json::parse(page.substr(start, page.find("</script>", start) - start));
        EXPECT_EQ(back, charts);
    }
}

TEST(PageShell, APageWithoutChartsHasNoScript) {
    // The library is supplied but there are no charts, so even its script tag is left out.
    std::string page = HtmlDocument(SamplePage(ChartLibrary::At("/static/chart.min.js"), json::array()));
    EXPECT_FALSE(Has(page, "<script"));
    EXPECT_TRUE(Has(page, "<main>as written</main>\n</body>\n</html>\n"));
}

TEST(Charts, DescribeTheirCanvasAndShowALegendOnlyForSeveralDataSets) {
    // The last argument makes the bars horizontal; the second chart omits it and gets false.
    json one = BarChart("c1", "One", {"x"}, json::array({{{"label", "a"}, {"data", {1}}}}), true);
    EXPECT_EQ(one["canvas"], "c1");
    EXPECT_EQ(one["horizontal"], true);
    EXPECT_EQ(one["legend"], false);
    json two = BarChart("c2", "Two", {"x"}, json::array({{{"label", "a"}}, {{"label", "b"}}}));
    EXPECT_EQ(two["horizontal"], false);
    EXPECT_EQ(two["legend"], true);
    EXPECT_EQ(ChartCanvas("c\"1"), "<div class=\"chart\"><canvas id=\"c&quot;1\"></canvas></div>\n");
    EXPECT_EQ(ChartCanvas("c1", true), "<div class=\"chart horizontal\"><canvas id=\"c1\"></canvas></div>\n");
}

TEST(ChartLibrary, ReadWholeOrRefusedWithTheFileAndThePackage) {
    ScratchDirectory dir;
    WriteFileText(dir.File("chart.js"), "var Chart = 1;");
    WriteFileText(dir.File("empty.js"), "");
    // Upper case and the space before ">" still end a script in HTML, so a search for the exact
    // lower-case tag would miss this.
    WriteFileText(dir.File("ends.js"), "x = '</SCRIPT >';");
    std::string source, error;
    ASSERT_TRUE(ReadChartLibrary(dir.File("chart.js"), source, error)) << error;
    EXPECT_EQ(source, "var Chart = 1;");
    ASSERT_TRUE(ReadInlineChartLibrary(dir.File("chart.js"), source, error)) << error;

    for (const char* name : {"missing.js", "empty.js", ""}) {
        std::string path = dir.File(name);  // "" names the directory itself
        EXPECT_FALSE(ReadChartLibrary(path, source, error)) << path;
        // The message must give the path in quotes and the package to install, so that a reader
        // can act on it.
        EXPECT_TRUE(Has(error, "'" + path + "'") && Has(error, "libjs-chart.js")) << error;
        EXPECT_FALSE(ReadInlineChartLibrary(path, source, error)) << path;
    }
    // Served from its own address it may hold anything; written into a page, not an end of script.
    EXPECT_TRUE(ReadChartLibrary(dir.File("ends.js"), source, error)) << error;
    // The same file was accepted one step earlier; just the inline reader looks at what the source
    // contains.
    EXPECT_FALSE(ReadInlineChartLibrary(dir.File("ends.js"), source, error));
    EXPECT_TRUE(Has(error, "end of script")) << error;
}

}  // namespace
