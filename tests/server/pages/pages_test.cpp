/*
 * Checks the HTML pages by building records in memory, calling the page functions directly and
 * searching the text they return; no server or store takes part. Small helpers cut a table out by
 * its id, split it into rows and parse the chart data embedded in the page, so a test can tie a
 * figure to its row rather than find it just anywhere. Expected figures follow from the sample
 * records' formula, 1000 + 10 times the test number, times a scale. The last tests cover the
 * addresses that pages link to and the reading of search fields.
 */
#include "server/pages/Pages.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

#include "html/Escape.h"
#include "results/ServiceAddresses.h"
#include "results/TestCatalog.h"
#include "server/pages/PageAddresses.h"
#include "server/pages/SampleRecords.h"

namespace {

using nlohmann::json;

// The search resumes one character after each match, so overlapping matches count separately: "aa"
// is found twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
    return count;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The opening tag must match exactly, with the id as its one attribute. A page without the table
// gives an empty string, which tests use to check that a table is absent. The closing tag is not
// part of the result.
std::string Table(const std::string& page, const std::string& id) {
    size_t start = page.find("<table id=\"" + id + "\">");
    if (start == std::string::npos) return "";
    return page.substr(start, page.find("</table>", start) - start);
}

// The rows of a table's body, each from its <tr> to its </tr>.
std::vector<std::string> BodyRows(const std::string& table) {
    std::vector<std::string> rows;
    // Starting at the body skips the header row. In an empty string nothing is found, so a missing
    // table yields no rows and the size checks fail instead of the indexing after them. Where
    // there is no tbody, npos + 1 wraps to 0 and the search covers the whole text.
    size_t at = table.find("<tbody>");
    while ((at = table.find("<tr", at + 1)) != std::string::npos) {
        rows.push_back(table.substr(at, table.find("</tr>", at) - at));
    }
    return rows;
}

// Gives a null value when the page has no chart data. The block ends at the first closing script
// tag, as it does for a browser, so a tag left unescaped inside the data would cut the JSON short
// and make the parse throw.
json ChartData(const std::string& page) {
    const std::string open = "<script type=\"application/json\" id=\"chart-data\">";
    size_t start = page.find(open);
    if (start == std::string::npos) return json();
    start += open.size();
    return json::parse(page.substr(start, page.find("</script>", start) - start));
}

// Lists the ids in page order. Compared with the same list as ChartCanvases gives, this shows that
// the charts drawn and the canvases to draw on match, in the same order.
std::vector<std::string> CanvasIds(const std::string& page) {
    std::vector<std::string> ids;
    const std::string open = "<canvas id=\"";
    for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
        size_t start = at + open.size();
        ids.push_back(page.substr(start, page.find('"', start) - start));
    }
    return ids;
}

std::vector<std::string> ChartCanvases(const json& charts) {
    std::vector<std::string> ids;
    for (const json& chart : charts) ids.push_back(chart["canvas"]);
    return ids;
}

// 345 is the salt that SampleRecord gives its records. It fills the last five digits of the shown
// id, so result 12 appears as 1200345.
std::string ShownId(int64_t dbId) { return DisplayId(dbId, 345); }

TEST(DisplayPage, EveryResultBesideItsModelMedianWithUnitAndOrientedRatio) {
    // The medians are half the record's figures, so a higher-is-better test has the ratio 2.00.
    ResultRecord record = SampleRecord(12);
    std::string page = DisplayPage(record, HalfMedians("Cortex-A9", 7), {});
    // Both times say their zone.
    EXPECT_TRUE(Has(page, "<th>Run at</th><td>2026-12-15 20:17:51 UTC</td>")) << page;

    std::vector<std::string> rows = BodyRows(Table(page, "results"));
    ASSERT_EQ(rows.size(), 16u);
    for (const TestDescriptor& test : TEST_CATALOG) {
        // Rows stand in catalogue order, so the test number is the row index. Row 0 has to show
        // 1000 with the median 500, row 1 shows 1010 with 505, and so on.
        const std::string& row = rows[test.number];
        int shown = 1000 + 10 * test.number;
        EXPECT_TRUE(Has(row, std::string("<th>") + test.name + "</th>")) << row;
        // The angle brackets tie the match to a whole cell, so 1000 is not found inside 10000.
        EXPECT_TRUE(Has(row, ">" + std::to_string(shown) + "<")) << row;
        EXPECT_TRUE(Has(row, ">" + std::to_string(shown / 2) + "<")) << row;  // the median
        EXPECT_TRUE(Has(row, std::string("<td>") + test.unitText + "</td>")) << row;
        // The ratio is turned for a test where lower is better: twice the median latency shows as
        // 0.50, so that above 1 means better in every row.
        EXPECT_TRUE(Has(row, LowerIsBetter(test.number) ? ">0.50<" : ">2.00<")) << row;
    }
    EXPECT_TRUE(Has(Table(page, "results"), "Median of the model (7 results)"));

    std::vector<std::string> scores = BodyRows(Table(page, "scores"));
    ASSERT_EQ(scores.size(), 2u);
    // Scores are rounded to whole numbers: 1651.25 gives 1651 and its half, 825.625, gives 826. In
    // the next row 987.75 gives 988 and 493.875 gives 494.
    EXPECT_TRUE(Has(scores[0], "CPU Tresk") && Has(scores[0], ">1651<") && Has(scores[0], ">826<") &&
                Has(scores[0], ">2.00<"));
    EXPECT_TRUE(Has(scores[1], "Memory Tresk") && Has(scores[1], ">988<") && Has(scores[1], ">494<"));

    std::vector<std::string> subs = BodyRows(Table(page, "sub-results"));
    ASSERT_EQ(subs.size(), 8u);
    // The rows are not in storage order: SHA-256 is sub-result 1 with 300 + 1, and it is listed
    // before AES, which is sub-result 0 with 300.
    EXPECT_TRUE(Has(subs[0], "Encryption: SHA-256") && Has(subs[0], ">301<") && Has(subs[0], "MB/s"));
    EXPECT_TRUE(Has(subs[1], "Encryption: AES") && Has(subs[1], ">300<"));
    EXPECT_TRUE(Has(subs[7], "Extended Instructions (NEON): AVX-512") && Has(subs[7], ">204<"));

    std::string machine = Table(page, "machine");
    for (const char* shown : {"ARM Cortex-A9 4 Core 1500 MHz", "Raspberry Pi Ltd", "Raspberry Pi 3 Model B",
                              "Debian GNU/Linux 12 (bookworm)", "6.1.0-18-armmp", "armv7l_linux", "1 / 4 / 4",
                              "1500 MHz", "2048 MiB", "2026-12-15 20:17:51", "2026-12-15 20:17:51 UTC"}) {
        EXPECT_TRUE(Has(machine, shown)) << shown;
    }
    EXPECT_TRUE(Has(machine, "<a href=\"/processor?model=Cortex-A9\">Cortex-A9</a>"));
    // The content hash is part of the record, but it must not appear on the public page.
    EXPECT_FALSE(Has(page, record.contentHash));

    EXPECT_EQ(CanvasIds(page), std::vector<std::string>{"chart-ratio-to-median"});
    json chart = ChartData(page)[0];
    EXPECT_EQ(chart["canvas"], "chart-ratio-to-median");
    ASSERT_EQ(chart["labels"].size(), 16u);
    EXPECT_EQ(chart["labels"][MEMORY_TEST_LATENCY], "Memory Latency");
    // The chart carries the same turned ratios as the table: 2.0 for prime numbers, 0.5 for
    // latency.
    EXPECT_DOUBLE_EQ(chart["datasets"][0]["data"][CPU_TEST_PRIME].get<double>(), 2.0);
    EXPECT_DOUBLE_EQ(chart["datasets"][0]["data"][MEMORY_TEST_LATENCY].get<double>(), 0.5);
    EXPECT_TRUE(Has(page, std::string("<script src=\"") + AddressOf(ROUTE_CHART_LIBRARY).path + "\"></script>"));
}

TEST(DisplayPage, AnImplausibleResultSaysWhyAndTheMediansSayWhichResultsTheyAreOver) {
    ResultRecord record = SampleRecord(12, 10.0);
    // The page prints the mark and the reason it is given. The median of 985 in the reason is not
    // the one passed along, 825.625, and the text must still come out unchanged.
    record.implausible = true;
    record.implausibleReason = "CPU Tresk 9.8\u00d7 the model's median of 985 over 20 results";
    ProcessorMedians medians = HalfMedians("Cortex-A9", 14);
    // The scope changes the column's heading from "(7 results)", as in the test above, to "(14
    // clean results)".
    medians.scope = ResultScope::Clean;
    std::string page = DisplayPage(record, medians, {});
    // The apostrophe that came with the reason is escaped as &#39;, while the one in the page's
    // own sentence stays plain: escaping is applied to the record's text.
    EXPECT_TRUE(Has(page,
                    "<p class=\"implausible\" id=\"implausible\">Implausible: CPU Tresk 9.8\u00d7 the model&#39;s "
                    "median of 985 over 20 results. The result is kept and shown, but left out of its model's "
                    "medians, distribution and history.</p>"));
    EXPECT_TRUE(Has(Table(page, "results"), "Median of the model (14 clean results)"));
    // The same medians beside a record without the flag give no such paragraph, so the mark
    // belongs to the record and not to the model.
    EXPECT_FALSE(Has(DisplayPage(SampleRecord(12), medians, {}), "id=\"implausible\""));
    // In a list, the result is marked, its reason in the mark's title.
    std::string latest = LatestPage({record, SampleRecord(11)}, ResultFilter(), 1, 50, 2);
    std::vector<std::string> rows = BodyRows(Table(latest, "results-list"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(Has(rows[0],
                    "<span class=\"implausible\" title=\"CPU Tresk 9.8\u00d7 the model&#39;s median of 985 "
                    "over 20 results\">implausible</span>"))
        << rows[0];
    EXPECT_FALSE(Has(rows[1], "implausible"));
}

TEST(DisplayPage, WithoutStoredMedianShowsNoRatio) {
    // A result count of 0 stands for a model without medians. The zeros in the other fields must
    // not be shown as figures or divided by: the median is a dash, the ratio cell is empty and the
    // chart value is null.
    std::string page = DisplayPage(SampleRecord(12), ProcessorMedians{"Cortex-A9", 0, {}, 0, 0}, {});
    std::vector<std::string> rows = BodyRows(Table(page, "results"));
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_TRUE(Has(rows[0], ">-<"));
    EXPECT_TRUE(Has(rows[0], "<td class=\"ratio\"></td>"));
    for (const json& ratio : ChartData(page)[0]["datasets"][0]["data"]) EXPECT_TRUE(ratio.is_null());
}

TEST(DisplayPage, ComparesWithUpToSevenOthersOfItsModelAndOffersAForm) {
    ResultRecord record = SampleRecord(12);
    std::vector<ResultRecord> sameModel;
    // Ids 10 to 20 are eleven results. Without 12 itself ten are left, of which the first seven in
    // the given order are linked: 10, 11 and 13 to 17. Together with 12 that makes eight, the
    // largest number the comparison is tested with.
    for (int64_t id = 10; id <= 20; id++) sameModel.push_back(SampleRecord(id));  // holds 12 itself
    std::string page = DisplayPage(record, HalfMedians("Cortex-A9", 11), sameModel);
    std::string expected = "/compare?ids=" + ShownId(12);
    for (int64_t id : {10, 11, 13, 14, 15, 16, 17}) expected += "," + ShownId(id);
    EXPECT_TRUE(Has(page, "<a href=\"" + expected + "\">Compare with 7 other results of Cortex-A9</a>")) << page;
    EXPECT_TRUE(Has(page, "<form action=\"/compare\" method=\"get\">"));
    // The field starts with this result's id and a comma, so another id can be typed right after
    // it.
    EXPECT_TRUE(Has(page, "name=\"ids\" size=\"40\" value=\"" + ShownId(12) + ",\""));

    // When the list holds just the result itself, there is nothing to compare with and the link is
    // left out.
    std::string alone = DisplayPage(record, HalfMedians("Cortex-A9", 1), {record});
    EXPECT_FALSE(Has(alone, "Compare with"));
}

TEST(LatestPage, ListsTheResultsAndPagesKeepingTheFilter) {
    ResultFilter filter;
    filter.processorModel = "Cortex A9 & co";
    filter.os = "Debian";
    filter.fromTimeStamp = 20261201000000ULL;
    filter.toTimeStamp = 20261215235959ULL;
    // The query as it stands inside an HTML attribute: values are percent-encoded first, so the
    // ampersand in the model is %26, and the ones between fields are then written as &amp;. The
    // time stamps are cut back to their dates.
    std::string query = "processor=Cortex%20A9%20%26%20co&amp;os=Debian&amp;from=2026-12-01&amp;to=2026-12-15";

    std::string page = LatestPage({SampleRecord(5, 2.0), SampleRecord(4)}, filter, 3, 20, 95);
    std::vector<std::string> rows = BodyRows(Table(page, "results-list"));
    ASSERT_EQ(rows.size(), 2u);
    // The record is scaled by 2, so its scores are 3302.5 and 1975.5. Both are halfway cases that
    // go to the even neighbour, 3302 and 1976.
    for (const char* shown : {"<a href=\"/baselines/V10/display.php?id=500345\">500345</a>",
                              "<a href=\"/processor?model=Cortex-A9\">Cortex-A9</a>", "Debian GNU/Linux 12", ">4<",
                              "2026-12-15 20:17:51 UTC", ">3302<", ">1976<"}) {
        EXPECT_TRUE(Has(rows[0], shown)) << shown << "\n" << rows[0];
    }
    EXPECT_TRUE(Has(rows[1], ">1651<") && Has(rows[1], ">988<"));
    // 95 results at 20 a page need five pages, the last one holding 15.
    EXPECT_TRUE(Has(page, "95 results, page 3 of 5"));

    struct Paging {
        int64_t page;
        std::vector<std::pair<std::string, std::string>> links;  // text, page of the address ("" for 1)
        std::vector<std::string> absent;
    };
    // At either end the links that would lead nowhere are missing. Page 1 is addressed without a
    // page field, so "First" always has the bare query, and from page 2 "Newer" would too.
    const Paging cases[] = {
        {3, {{"First", ""}, {"Newer", "&amp;page=2"}, {"Older", "&amp;page=4"}, {"Last", "&amp;page=5"}}, {}},
        {1, {{"Older", "&amp;page=2"}, {"Last", "&amp;page=5"}}, {"First", "Newer"}},
        {5, {{"First", ""}, {"Newer", "&amp;page=4"}}, {"Older", "Last"}},
    };
    for (const Paging& paging : cases) {
        std::string shown = LatestPage({}, filter, paging.page, 20, 95);
        for (const auto& link : paging.links) {
            EXPECT_TRUE(Has(shown, "<a href=\"/?" + query + link.second + "\">" + link.first + "</a>"))
                << paging.page << " " << link.first;
        }
        for (const std::string& text : paging.absent) EXPECT_FALSE(Has(shown, ">" + text + "<")) << text;
    }
    // Exactly one full page of results needs no paging links.
    EXPECT_FALSE(Has(LatestPage({}, ResultFilter{}, 1, 20, 20), "<nav class=\"paging\">"));
}

TEST(LatestPage, SearchFormIsFilledFromTheFilter) {
    ResultFilter filter;
    // A text with both kinds of quotes and a closing tag, placed in an attribute: an unescaped
    // quote would end the value early and turn the rest into markup.
    filter.processorModel = HOSTILE_OS;
    filter.os = "Debian";
    filter.toTimeStamp = 20240229235959ULL;
    std::string page = LatestPage({}, filter, 1, 20, 0);
    EXPECT_TRUE(Has(page, "name=\"processor\" value=\"&quot;&#39;&amp; &lt;/script&gt;&lt;img src=x&gt;\""));
    EXPECT_TRUE(Has(page, "name=\"os\" value=\"Debian\""));
    // A time stamp of 0 means no limit and has to give an empty field, not a date made of zeros.
    EXPECT_TRUE(Has(page, "name=\"from\" value=\"\""));
    EXPECT_TRUE(Has(page, "name=\"to\" value=\"2024-02-29\""));
    EXPECT_TRUE(Has(page, "No results on this page."));
}

TEST(ProcessorsPage, EveryModelWithItsCountMediansAndTheResultsTheyAreOver) {
    // The first model's figures are taken over its 7 clean results of 12, the second's over its 3
    // plausible ones, and the page must name the basis of each. 2400.5 is shown as 2400, the even
    // neighbour.
    std::string page = ProcessorsPage({{"Cortex-A72", 12, 2400.5, 1300.25, ResultScope::Clean, 7, 2},
                                       {"Cortex-A53", 3, 900, 610, ResultScope::All, 3, 0}});
    std::vector<std::string> rows = BodyRows(Table(page, "processors"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(Has(rows[0], "<a href=\"/processor?model=Cortex-A72\">Cortex-A72</a>") && Has(rows[0], ">12<") &&
                Has(rows[0], ">2400<") && Has(rows[0], ">1300<") && Has(rows[0], ">7 clean<") && Has(rows[0], ">2<"));
    EXPECT_TRUE(Has(rows[1], "Cortex-A53") && Has(rows[1], ">3<") && Has(rows[1], ">900<") && Has(rows[1], ">610<") &&
                Has(rows[1], ">3 plausible<"));
    EXPECT_TRUE(Has(page, "at least a third of its plausible results"));
    EXPECT_TRUE(Has(ProcessorsPage({}), "No results have been registered yet."));
}

TEST(DisplayPage, EachTestsVerdictMarksRunsAndTheProcessorKinds) {
    // Two tests get two verdicts each, and below a third test loses its evidence. Of the 16 tests
    // 15 are then covered and 13 are clean, the numbers in the evidence line checked further down.
    ResultRecord record = WithEvidence(
        SampleRecord(12), {{CPU_TEST_SORTING, {"noisy", "throttled"}}, {MEMORY_TEST_LATENCY, {"mixed", "unverified"}}});
    record.evidence.tests[CPU_TEST_PHYSICS] = {};  // a test the evidence does not cover
    std::string page = DisplayPage(record, HalfMedians("Cortex-A9", 7), {});
    std::vector<std::string> rows = BodyRows(Table(page, "results"));
    ASSERT_EQ(rows.size(), 16u);
    // The cell has one sign for each verdict, in the order given, and the title spells them out in
    // words.
    EXPECT_TRUE(Has(rows[CPU_TEST_SORTING], "<td class=\"mark\" title=\"noisy, throttled\">~T</td>"))
        << rows[CPU_TEST_SORTING];
    EXPECT_TRUE(Has(rows[MEMORY_TEST_LATENCY], ">M?</td>"));
    // The sample runs lie at 0.99, 1 and 1.01 times the figure. Their standard deviation is 1%,
    // the standard error 0.577%, and the 95% Student factor for three runs 4.303, which gives the
    // 2.5% shown.
    EXPECT_TRUE(Has(rows[CPU_TEST_PRIME], "<td class=\"mark\" title=\"clean\"></td><td class=\"figure\">3 (\u00b12.5%)</td>"))
        << rows[CPU_TEST_PRIME];
    // A test without evidence gets dashes. An empty mark would read as clean.
    EXPECT_TRUE(Has(rows[CPU_TEST_PHYSICS], "<td class=\"mark\">-</td><td class=\"figure\">-</td>"));
    EXPECT_TRUE(Has(Table(page, "machine"), "Processor kinds</th><td>4\u00d7 Cortex-A9 1500 MHz</td>"));
    EXPECT_TRUE(Has(page, "Evidence: signed; 13 of 15 tests ran clean."));
    EXPECT_TRUE(Has(page, "Marks: ~ noisy, T throttled, R reduced, M mixed, ? unverified; no mark: clean"));

    std::string without = DisplayPage(SampleRecord(12), HalfMedians("Cortex-A9", 7), {});
    EXPECT_TRUE(Has(without, "No evidence was registered with this result"));
    EXPECT_EQ(Count(Table(without, "results"), "<td class=\"mark\">-</td>"), 16u);
    EXPECT_FALSE(Has(without, "Processor kinds"));
}

TEST(ProcessorPage, TheCleanFilterIsOnByDefaultWhereItIsTheModelsBasis) {
    struct Case {
        const char* field;
        int64_t results;
        int64_t clean;
        bool accepted;
        ResultScope scope;
    };
    // With an empty field the clean results are taken if there are enough of them and they are at
    // least a third of the results. An explicit 0 or 1 overrides this, even with no clean result
    // at all, and another text is refused.
    const Case cases[] = {
        {"", 12, CLEAN_RESULTS_FOR_FILTER - 1, true, ResultScope::All},
        {"", 12, CLEAN_RESULTS_FOR_FILTER, true, ResultScope::Clean},
        {"", 20, CLEAN_RESULTS_FOR_FILTER, true, ResultScope::All},  // under a third
        {"0", 12, CLEAN_RESULTS_FOR_FILTER, true, ResultScope::All},
        {"1", 12, 0, true, ResultScope::Clean},
        {"yes", 12, 9, false, ResultScope::All},
    };
    for (const Case& c : cases) {
        ModelVerdicts verdicts{c.results, 10, c.clean, {}};
        ResultScope scope = ResultScope::All;
        EXPECT_EQ(ProcessorScope(c.field, verdicts, scope), c.accepted) << c.field << " " << c.clean;
        // The scope is compared for accepted fields alone; its value after a refusal is left open.
        if (c.accepted) EXPECT_EQ(scope, c.scope) << c.field << " " << c.clean;
    }
}

TEST(ProcessorPage, VerdictCountsAndWhichResultsTheFiguresAreOver) {
    // Of 12 results 10 have evidence, which leaves 2 without. The verdict counts add up to 6
    // although just 4 of the results with evidence are not clean, because one result can have
    // several verdicts.
    ModelVerdicts verdicts{12, 10, 6, {{"mixed", 1}, {"noisy", 3}, {"throttled", 2}}};
    Histogram cpu{1000, 2000, {1, 4, 2, 0}};
    std::string clean =
        ProcessorPage(HalfMedians("Cortex-A9", 6), cpu, cpu, {SampleRecord(1)}, ResultScope::Clean, verdicts);
    std::vector<std::string> rows = BodyRows(Table(clean, "verdicts"));
    ASSERT_EQ(rows.size(), 8u);
    // Kinds that the counts do not mention, here reduced and unverified, keep their row with a 0.
    const std::pair<const char*, const char*> expected[] = {
        {"clean on every test", ">6<"},
        {"noisy", ">3<"},
        {"throttled", ">2<"},
        {"reduced", ">0<"},
        {"mixed", ">1<"},
        {"unverified", ">0<"},
        {"no evidence", ">2<"},
        {"implausible", ">0<"},
    };
    for (size_t r = 0; r < rows.size(); r++) {
        EXPECT_TRUE(Has(rows[r], expected[r].first) && Has(rows[r], expected[r].second)) << rows[r];
    }
    EXPECT_TRUE(Has(clean, "12 results"));
    EXPECT_TRUE(Has(clean,
                    "over the 6 clean results of 12 (every test judged clean). These are the model's "
                    "figures wherever it is listed"));
    // The link leads to the other scope, and it gives the field explicitly because the default for
    // this model is the clean one.
    EXPECT_TRUE(Has(clean, "<a href=\"/processor?model=Cortex-A9&amp;clean=0\">Take all 12 results</a>"));

    std::string all =
        ProcessorPage(HalfMedians("Cortex-A9", 12), cpu, cpu, {SampleRecord(1)}, ResultScope::All, verdicts);
    EXPECT_TRUE(Has(all,
                    "over all 12 results. The processors list takes this model's figures over its clean "
                    "results."));
    EXPECT_TRUE(Has(all,
                    "<a href=\"/processor?model=Cortex-A9&amp;clean=1\">Take the 6 clean results of 12 "
                    "(every test judged clean)</a>"));

    // Implausible results are counted and left out of either scope.
    ModelVerdicts forged = verdicts;
    // Five implausible results are added, all of them clean. Taking them out of 17 and of 11
    // leaves the earlier 12 plausible and 6 clean results, the numbers that the text and the link
    // have to show.
    forged.resultCount = 17;
    forged.clean = 11;
    forged.implausible = 5;
    forged.implausibleClean = 5;
    std::string flooded =
        ProcessorPage(HalfMedians("Cortex-A9", 6), cpu, cpu, {SampleRecord(1)}, ResultScope::Clean, forged);
    EXPECT_TRUE(Has(BodyRows(Table(flooded, "verdicts"))[7], ">5<"));
    EXPECT_TRUE(Has(flooded,
                    "over the 6 clean results of 17 (every test judged clean). 5 implausible results are "
                    "left out."));
    EXPECT_TRUE(Has(flooded, "Take the 12 plausible results of 17</a>"));

    // The clean scope of a model without clean results: the medians count is 0, so a sentence
    // takes the place of the table.
    std::string noneClean =
        ProcessorPage(ProcessorMedians{"Cortex-A9", 0, {}, 0, 0}, {}, {}, {}, ResultScope::Clean, {12, 0, 0, {}});
    EXPECT_TRUE(Has(noneClean, "No results to take medians of."));
    EXPECT_EQ(Table(noneClean, "medians"), "");
}

TEST(ProcessorPage, MediansDistributionChartsAndLatestResults) {
    // A histogram is its lower end, its upper end and the counts between them. 1000 to 2000 in
    // four bins makes them 250 wide, so the second is "1250 to 1500"; 500 to 600 in two bins
    // starts with "500 to 550".
    Histogram cpu{1000, 2000, {1, 4, 2, 0}};
    Histogram memory{500, 600, {3, 4}};
    std::string page =
        ProcessorPage(HalfMedians("Cortex-A9", 7), cpu, memory, {SampleRecord(3), SampleRecord(2), SampleRecord(1)});

    std::vector<std::string> medians = BodyRows(Table(page, "medians"));
    // The two scores come first and the 16 tests after them, hence the 2 + test number in the
    // indexes below. The prime test is number 2: half of 1020 is 510.
    ASSERT_EQ(medians.size(), 18u);
    EXPECT_TRUE(Has(medians[0], "CPU Tresk") && Has(medians[0], ">826<"));
    EXPECT_TRUE(Has(medians[1], "Memory Tresk") && Has(medians[1], ">494<"));
    EXPECT_TRUE(Has(medians[2 + CPU_TEST_PRIME], "Prime Numbers") && Has(medians[2 + CPU_TEST_PRIME], ">510<") &&
                Has(medians[2 + CPU_TEST_PRIME], "Million Primes/s"));
    EXPECT_TRUE(Has(page, "7 results"));
    EXPECT_TRUE(Has(page, "<a href=\"/?processor=Cortex-A9\">All results of this model</a>"));
    // The comparison link takes the listed results in their order, newest id first.
    EXPECT_TRUE(Has(page, "/compare?ids=" + ShownId(3) + "," + ShownId(2) + "," + ShownId(1)));
    EXPECT_EQ(BodyRows(Table(page, "results-list")).size(), 3u);

    std::vector<std::string> expectedCanvases{"chart-cpu-tresk", "chart-memory-tresk"};
    EXPECT_EQ(CanvasIds(page), expectedCanvases);
    json charts = ChartData(page);
    EXPECT_EQ(ChartCanvases(charts), expectedCanvases);
    EXPECT_EQ(charts[0]["datasets"][0]["data"], json({1, 4, 2, 0}));
    EXPECT_EQ(charts[0]["labels"][1], "1250 to 1500");
    EXPECT_EQ(charts[1]["datasets"][0]["data"], json({3, 4}));
    EXPECT_EQ(charts[1]["labels"][0], "500 to 550");
    // Counts of results: the axis steps by whole numbers.
    EXPECT_EQ(charts[0]["whole_numbers"], true);
    // The flag in the data has an effect just because the drawing script reads it, so that line of
    // the script is checked as well.
    EXPECT_TRUE(Has(page, "if (chart.whole_numbers) scales[valueAxis].ticks = { precision: 0 };"));

    // Empty histograms draw no chart, and then the page loads no script at all, neither the
    // library nor its own.
    std::string empty = ProcessorPage(ProcessorMedians{"Cortex-A9", 0, {}, 0, 0}, {}, {}, {});
    EXPECT_TRUE(CanvasIds(empty).empty());
    EXPECT_FALSE(Has(empty, "<script"));
    EXPECT_TRUE(Has(empty, "No results to chart."));
}

// The dataset of a history chart named `name`.
json Dataset(const json& chart, const std::string& name) {
    // A missing dataset gives a null value, whose members read as null too. A comparison with true
    // or false then fails, rather than passing by accident.
    for (const json& set : chart["datasets"]) {
        if (set["label"] == name) return set;
    }
    return json();
}

TEST(ProcessorPage, HistoryPerKernelVersionWithItsChartTableAndTheStepBeyondTheNoise) {
    // In this sample, Integer Math is 30% lower in the third kernel version; the other figures
    // vary by half a percent at most.
    ModelHistory history = SampleHistory("Cortex-A9");
    std::string page =
        ProcessorPage(HalfMedians("Cortex-A9", 24), {}, {}, {}, ResultScope::Clean, {24, 24, 24, {}}, history);
    std::vector<std::string> canvases{"chart-history-kernel", "chart-history-os"};
    EXPECT_EQ(CanvasIds(page), canvases);
    json charts = ChartData(page);
    ASSERT_EQ(charts.size(), 2u);
    const json& kernel = charts[0];
    EXPECT_EQ(kernel["type"], "line");
    // Ordered as text, 6.1.0-10 would come before 6.1.0-9; the numbers inside the names have to be
    // compared as numbers.
    EXPECT_EQ(kernel["labels"], json({"6.1.0-9", "6.1.0-10", "6.1.0-11"}));  // version order
    ASSERT_EQ(kernel["datasets"].size(), 18u);
    // Shown: both scores and the figure that moved; the rest a click away.
    EXPECT_EQ(Dataset(kernel, "CPU Tresk")["hidden"], false);
    EXPECT_EQ(Dataset(kernel, "Memory Tresk")["hidden"], false);
    json integer = Dataset(kernel, "Integer Math");
    EXPECT_EQ(integer["hidden"], false);
    EXPECT_EQ(Dataset(kernel, "Sorting")["hidden"], true);
    // Relative to the model's median, with each version's interval around it.
    EXPECT_NEAR(integer["data"][0].get<double>(), 1.0, 0.01);
    // 16 of the 24 results are near the full figure and 8 near 0.7 of it, so the median is near
    // the full one and this version lies at 0.7. That median comes from the history: the medians
    // passed to the page are half the figures and would give ratios near 2.
    EXPECT_NEAR(integer["data"][2].get<double>(), 0.7, 0.01);
    ASSERT_TRUE(integer["intervals"][2].is_array());
    EXPECT_LE(integer["intervals"][2][0].get<double>(), integer["data"][2].get<double>());
    EXPECT_GE(integer["intervals"][2][1].get<double>(), integer["data"][2].get<double>());
    // Latency turned so that above 1 is better, as the ratios elsewhere.
    EXPECT_NEAR(Dataset(kernel, "Memory Latency")["data"][0].get<double>(), 1.0, 0.01);

    EXPECT_TRUE(Has(page, "<h3 id=\"history-kernel\">By kernel version</h3>"));
    // Cuts out this one list, so the count below is not affected by items elsewhere. If the list
    // is missing, substr throws and the test fails.
    std::string steps = page.substr(page.find("<ul id=\"steps-kernel\">"));
    steps = steps.substr(0, steps.find("</ul>"));
    EXPECT_EQ(Count(steps, "<li>"), 1u);
    // The medians of the noise are 1.0005 before and 0.9995 after, and 0.7 × 0.9995 / 1.0005 is
    // 0.699. With eight runs completely apart from eight others the exact two-sided rank test
    // gives 2/12870; times 36, for 18 figures over 2 steps, that is the 0.0056 shown.
    EXPECT_TRUE(Has(steps, "<li>6.1.0-10 \u2192 6.1.0-11: Integer Math 0.699\u00d7 (p 0.0056)</li>")) << steps;
    EXPECT_TRUE(Has(page, "2 steps between neighbouring versions with 6 results or more each judged"));

    std::vector<std::string> rows = BodyRows(Table(page, "versions-kernel"));
    ASSERT_EQ(rows.size(), 3u);
    // The first version has no predecessor, so its cell is empty. The next one was judged and
    // found within the noise, which has a sign of its own.
    EXPECT_TRUE(Has(rows[0], "<th>6.1.0-9</th><td class=\"figure\">8</td>") && Has(rows[0], "<td></td>"));
    EXPECT_TRUE(Has(rows[1], "<td class=\"noise\" title=\"from 6.1.0-9\">\u2248</td>"));
    EXPECT_TRUE(Has(rows[2], "<td class=\"beyond\" title=\"from 6.1.0-10\">Integer Math 0.699\u00d7 (p 0.0056)</td>"));
    // Integer Math's median at 6.1.0-11 with its interval: 700 x (0.995 .. 1.005).
    EXPECT_TRUE(Has(rows[2], ">700 [69")) << rows[2];

    // Operating systems: a step between Debian's two versions, none to another system.
    std::vector<std::string> systems = BodyRows(Table(page, "versions-os"));
    // The sample holds 8 results on Debian 11, 13 on Debian 12 and 3 on Fedora. The title names
    // the version compared with; Fedora has none, so its cell stays empty.
    ASSERT_EQ(systems.size(), 3u);
    EXPECT_TRUE(Has(systems[0], "Debian GNU/Linux 11 (bullseye)") && Has(systems[2], "Fedora Linux 41"));
    EXPECT_TRUE(Has(systems[1], "title=\"from Debian GNU/Linux 11 (bullseye)\""));
    EXPECT_TRUE(Has(systems[2], "<td></td>"));
    EXPECT_TRUE(Has(page, "<a href=\"/api/processor?model=Cortex-A9\">As JSON</a>"));
}

TEST(ProcessorPage, AHistoryWithoutStepsSaysSo) {
    // Three equal results on one version: there is no neighbour to compare with and fewer than the
    // six results a step needs. The 18 figures are the two scores and the 16 tests.
    std::vector<HistoryRow> rows(3);
    for (HistoryRow& row : rows) {
        row.kernel = "6.1.0-9";
        row.os = "Debian GNU/Linux 12 (bookworm)";
        row.figures.assign(18, 100.0);
    }
    std::string page = ProcessorPage(HalfMedians("Cortex-A9", 3), {}, {}, {}, ResultScope::All, {3, 0, 0, {}},
                                     TakeHistory("Cortex-A9", ResultScope::All, rows));
    EXPECT_TRUE(Has(page,
                    "<p class=\"note\" id=\"steps-kernel\">No two neighbouring versions have 6 results each: "
                    "no step is judged.</p>"));
    // Three results: a median, no interval.
    EXPECT_TRUE(Has(BodyRows(Table(page, "versions-kernel"))[0], "<td class=\"figure\">100</td>"));
    // A history that holds nothing leaves its table out altogether.
    std::string none = ProcessorPage(HalfMedians("Cortex-A9", 0), {}, {}, {}, ResultScope::All, {}, ModelHistory());
    EXPECT_FALSE(Has(none, "versions-kernel"));
}

TEST(ChangesPage, EveryStepBeyondTheNoiseNewestFirstWithLinksAndPaging) {
    ChangeList changes;
    // The total counts the steps over all pages, while the list holds those of the page shown,
    // here two.
    changes.total = 120;
    changes.modelsBehind = 3;
    // A figure is given by its index, ratio and p value. Indexes 0 and 1 are the scores, so 0 is
    // CPU Tresk and a test stands at 2 + its number.
    changes.changes.push_back({"Cortex-A72",
                               "kernel",
                               "6.1.0-12-arm64",
                               "6.1.0-13-arm64",
                               1797365871,
                               {{2 + CPU_TEST_INTEGER, 0.93, 2.5e-9}, {0, 0.985, 0.01}}});
    changes.changes.push_back({"Cortex-A53",
                               "os",
                               "Debian GNU/Linux 11",
                               "Debian GNU/Linux 12",
                               1797000000,
                               {{2 + MEMORY_TEST_WRITE, 1.12, 1e-4}}});
    std::string page = ChangesPage(changes, 2, 50);
    std::vector<std::string> rows = BodyRows(Table(page, "changes"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(Has(rows[0], "<td>2026-12-15 20:17:51 UTC</td>"));
    EXPECT_TRUE(Has(rows[0], "<a href=\"/processor?model=Cortex-A72#history-kernel\">Cortex-A72</a>"));
    EXPECT_TRUE(Has(rows[0], "<td>Kernel version</td><td>6.1.0-12-arm64 \u2192 6.1.0-13-arm64</td>"));
    // The figures keep the order they are given in, and very small p values are written with an
    // exponent.
    EXPECT_TRUE(Has(rows[0], "Integer Math 0.93\u00d7 (p 2.5e-09); CPU Tresk 0.985\u00d7 (p 0.01)"));
    // The kind of version chooses both the words shown and the section of the processor page that
    // the link jumps to.
    EXPECT_TRUE(Has(rows[1], "#history-os") && Has(rows[1], "<td>Operating system</td>") &&
                Has(rows[1], "Memory Write 1.12\u00d7"));
    EXPECT_TRUE(Has(page, "120 steps of the processor models' histories"));
    // 120 steps at 50 a page make three pages. From page 2 "Newer" leads to the address without a
    // page field, as page 1 does elsewhere.
    EXPECT_TRUE(Has(page, "Page 2 of 3."));
    EXPECT_TRUE(Has(page, "<a href=\"/changes\">Newer</a><a href=\"/changes?page=3\">Older</a>"));
    EXPECT_TRUE(Has(page, "3 models have newer results than their kept histories; they are brought up to date"));
    EXPECT_TRUE(Has(ChangesPage(ChangeList(), 1, 50), "No steps on this page."));
}

// Ratios to the first: every figure of the Nth result is (N+1) times the first's.
void ExpectComparison(size_t count) {
    std::vector<ResultRecord> records;
    // The scale grows by one with each result, so no two columns hold the same figures and a
    // mixed-up column would show.
    for (size_t i = 0; i < count; i++) records.push_back(SampleRecord(10 + i, 1.0 + i, "Model " + std::to_string(i)));
    std::string page = ComparePage(records);
    std::vector<std::string> results = BodyRows(Table(page, "results"));
    ASSERT_EQ(results.size(), 16u + 2u);  // and a geometric mean per group
    std::string last = std::to_string(count) + ".00";
    // Latency is turned, so the last result's ratio is 1 divided by the count: 0.50 for two. For
    // eight it is 0.125, a halfway case written as 0.12.
    std::string lastLatency = std::string(count == 2 ? "0.50" : "0.12");
    for (const TestDescriptor& test : TEST_CATALOG) {
        const std::string& row = results[test.number];
        EXPECT_TRUE(Has(row, test.name) && Has(row, test.unitText)) << row;
        EXPECT_EQ(Count(row, "class=\"figure\""), count) << row;
        // The first result is the base of the comparison and has no ratio of its own, so there is
        // one ratio cell fewer than there are figures.
        EXPECT_EQ(Count(row, "class=\"ratio\""), count - 1) << row;
        EXPECT_TRUE(Has(row, ">" + std::to_string((1000 + 10 * test.number) * count) + "<")) << row;
        EXPECT_TRUE(Has(row, ">" + (LowerIsBetter(test.number) ? lastLatency : last) + "</td></tr>") ||
                    Has(row, ">" + (LowerIsBetter(test.number) ? lastLatency : last) + "</td>"))
            << row;
    }
    // All CPU ratios of the last result equal the count, and so does their geometric mean. The
    // memory group includes the turned latency, so its mean is a different number, and just the
    // row's name is checked.
    EXPECT_TRUE(Has(results[16], "Geometric mean, CPU tests") && Has(results[16], ">" + last + "<"));
    EXPECT_TRUE(Has(results[17], "Geometric mean, Memory tests"));
    EXPECT_EQ(BodyRows(Table(page, "tresk")).size(), 2u);
    EXPECT_EQ(BodyRows(Table(page, "sub-results")).size(), 8u);
    std::string machines = Table(page, "machines");
    for (size_t i = 0; i < count; i++) {
        EXPECT_TRUE(Has(machines, "<a href=\"/processor?model=Model%20" + std::to_string(i) + "\">"));
        EXPECT_TRUE(Has(machines, "#" + std::to_string(i + 1) + " " + ShownId(10 + i) + "</a>"));
    }

    std::vector<std::string> canvases{"chart-tresk", "chart-cpu", "chart-memory"};
    EXPECT_EQ(CanvasIds(page), canvases);
    json charts = ChartData(page);
    EXPECT_EQ(ChartCanvases(charts), canvases);
    for (const json& chart : charts) EXPECT_EQ(chart["datasets"].size(), count);
    // The 16 tests are divided into 9 for the CPU chart and 7 for the memory chart.
    EXPECT_EQ(charts[1]["labels"].size(), 9u);
    EXPECT_EQ(charts[2]["labels"].size(), 7u);
    // The CPU chart plots ratios to the first result, the score chart plots the scores themselves,
    // hence the count here and 1651.25 times the count below.
    EXPECT_DOUBLE_EQ(charts[1]["datasets"][count - 1]["data"][0].get<double>(), static_cast<double>(count));
    EXPECT_DOUBLE_EQ(charts[0]["datasets"][count - 1]["data"][0].get<double>(), 1651.25 * count);
}

TEST(ComparePage, TwoResultsSideBySide) { ExpectComparison(2); }
TEST(ComparePage, EightResultsSideBySide) { ExpectComparison(8); }

// Five runs each: near ones are within the noise, far ones beyond it;
// three runs each are too few for the rank test to tell.
TEST(ComparePage, MarksEachFigureAndSaysWhereADifferenceIsWithinTheNoise) {
    ResultRecord first = WithEvidence(SampleRecord(1), {{CPU_TEST_SORTING, {"noisy"}}});
    ResultRecord second = WithEvidence(SampleRecord(2, 1.0));
    const std::vector<double> runs = {1000, 1003, 997, 1001, 999};
    // These runs lie among the first result's, from 996 to 1004 against 997 to 1003. The far ones
    // start at 1190, above all of the first's; for five runs against five that is the clearest
    // separation the rank test can see, with a p value of 2/252, about 0.008.
    const std::vector<double> near = {1002, 998, 1000.5, 1004, 996};
    const std::vector<double> far = {1200, 1210, 1190, 1205, 1195};
    first.evidence.tests[CPU_TEST_INTEGER].iterations = runs;
    second.evidence.tests[CPU_TEST_INTEGER].iterations = near;
    first.evidence.tests[CPU_TEST_FLOAT].iterations = runs;
    second.evidence.tests[CPU_TEST_FLOAT].iterations = far;
    // The second result ran this test on another kind of core than the first, which gives the
    // single P mark counted below.
    second.evidence.tests[MEMORY_TEST_WRITE].placementKinds = {"Cortex-A53"};
    std::string page = ComparePage({first, second});

    std::string results = Table(page, "results");
    EXPECT_TRUE(Has(results,
                    "<th>Sorting</th><td>Thousand Strings/s</td><td class=\"figure\">1030 <span "
                    "class=\"interval\">±2.5%</span> <span class=\"marks\">~</span></td>"))
        << results;
    EXPECT_EQ(Count(results, "<span class=\"marks\">P</span>"), 1u);
    std::vector<std::string> noise = BodyRows(Table(page, "noise"));
    ASSERT_EQ(noise.size(), 16u);
    EXPECT_TRUE(Has(noise[CPU_TEST_INTEGER], "<td class=\"mark\">\u2248</td>")) << noise[CPU_TEST_INTEGER];
    EXPECT_TRUE(Has(noise[CPU_TEST_FLOAT], "<td class=\"mark\">beyond the noise</td>")) << noise[CPU_TEST_FLOAT];
    // The sample evidence has three runs for a test. Even completely apart, three against three
    // reach a p value of no less than 2/20 = 0.1, so a dash stands for "cannot be told".
    EXPECT_TRUE(Has(noise[CPU_TEST_PRIME], "<td class=\"mark\">-</td>")) << noise[CPU_TEST_PRIME];

    // Without runs enough anywhere there is nothing to say.
    EXPECT_EQ(Table(ComparePage({WithEvidence(SampleRecord(1)), SampleRecord(2)}), "noise"), "");
}

// #2's runs of Floating Point Math are 15% slower, of Memory Write 40%,
// both beyond their runs' noise; its processors measured 20% slower and its
// memory path 10%: the first difference is the machine's own, the second
// is not. Without the references both are beyond the noise and the page
// says nothing of the machine.
TEST(ComparePage, ADifferenceWithinTheMachinesDriftIsWithinTheNoise) {
    ResultRecord first = WithEvidence(SampleRecord(1));
    ResultRecord second = WithEvidence(SampleRecord(2));
    const std::vector<double> runs = {1000, 1003, 997, 1001, 999};
    for (int test : {CPU_TEST_FLOAT, MEMORY_TEST_WRITE}) first.evidence.tests[test].iterations = runs;
    second.evidence.tests[CPU_TEST_FLOAT].iterations = {850, 853, 847, 851, 849};
    second.evidence.tests[MEMORY_TEST_WRITE].iterations = {600, 602, 598, 601, 599};
    // Built before the references are set, so the two pages differ in nothing but the references.
    std::string without = ComparePage({first, second});
    // The first reference figure falls from 2000 to 1600, which is 20%, the second from 10000 to
    // 9000, which is 10%. The flag set for #1 leads to the note about runs taken back to back.
    first.evidence.reference = {2000.0, 10000.0, true};
    second.evidence.reference = {1600.0, 9000.0, false};
    std::string page = ComparePage({first, second});

    std::string machines = Table(page, "machines");
    EXPECT_TRUE(Has(machines, "<th>Machine against #1</th><td></td><td>" +
                                  HtmlEscape("#2's processors measured 20% slower than #1's; its memory path 10% "
                                             "slower during its runs: a test's difference counts only beyond that.") +
                                  "</td></tr>"))
        << machines;
    EXPECT_TRUE(Has(page, "<p class=\"note\">#1 took each test" + HtmlEscape("'s runs back to back (-i)")));
    std::vector<std::string> noise = BodyRows(Table(page, "noise"));
    ASSERT_EQ(noise.size(), 16u);
    EXPECT_TRUE(Has(noise[CPU_TEST_FLOAT], "\">\u2248</td>")) << noise[CPU_TEST_FLOAT];
    EXPECT_TRUE(Has(noise[MEMORY_TEST_WRITE], ">beyond the noise</td>")) << noise[MEMORY_TEST_WRITE];
    EXPECT_TRUE(Has(page, "not beyond how the machine itself drifted"));

    noise = BodyRows(Table(without, "noise"));
    ASSERT_EQ(noise.size(), 16u);
    EXPECT_TRUE(Has(noise[CPU_TEST_FLOAT], ">beyond the noise</td>")) << noise[CPU_TEST_FLOAT];
    // Without references the page must leave out the machine row, the note and the explanation
    // alike.
    for (const char* drift : {"Machine against", "back to back", "drifted"}) EXPECT_FALSE(Has(without, drift)) << drift;
}

TEST(ComparePage, RefusesOneOrNineResults) {
    for (size_t count : {1u, 9u}) {
        // Nine is one more than the largest comparison accepted here, and a single result has
        // nothing to be compared with. The page answers with a message in place of tables and
        // charts.
        std::string page = ComparePage(std::vector<ResultRecord>(count, SampleRecord(1)));
        EXPECT_TRUE(Has(page, "<h1>400 Bad Request</h1>")) << count;
        EXPECT_FALSE(Has(page, "<canvas"));
    }
}

TEST(MessagePage, StatusAsTitleAndMessageEscaped) {
    std::string page = MessagePage(404, "No result 12<b>");
    EXPECT_TRUE(Has(page, "<title>404 Not Found - Zorvath Ombrix results</title>"));
    EXPECT_TRUE(Has(page, "No result 12&lt;b&gt;"));
}

// Every page, shown with a processor model, OS and device meant to break
// out of the markup or the chart data.
TEST(Pages, HostileTextsAppearOnlyEscaped) {
    // The evidence's processor kinds and placement name the model too.
    ResultRecord record = WithEvidence(SampleRecord(12, 1.0, HOSTILE_MODEL));
    record.results.machine.os = HOSTILE_OS;
    record.results.machine.device = HOSTILE_DEVICE;
    ResultRecord other = SampleRecord(13, 2.0, HOSTILE_OS);
    ResultFilter filter;
    filter.processorModel = HOSTILE_MODEL;
    filter.os = HOSTILE_OS;
    // The pages are built by functions called in the loop, so one set of checks covers them all.
    // The functions capture the records and the filter by reference, and these live until the end
    // of the test.
    const std::pair<const char*, std::function<std::string()>> pages[] = {
        {"display",
         [&] {
             return DisplayPage(record, HalfMedians(HOSTILE_MODEL, 2), {record, other});
         }},
        {"latest",
         [&] {
             return LatestPage({record, other}, filter, 2, 2, 9);
         }},
        {"processors",
         [&] {
             return ProcessorsPage({{HOSTILE_MODEL, 2, 1, 1}, {HOSTILE_OS, 1, 2, 2}});
         }},
        {"processor",
         [&] {
             return ProcessorPage(HalfMedians(HOSTILE_MODEL, 2), {0, 1, {1}}, {0, 1, {1}}, {record, other});
         }},
        {"compare",
         [&] {
             return ComparePage({record, other});
         }},
        {"processor history",
         [&] {
             return ProcessorPage(HalfMedians(HOSTILE_MODEL, 24), {}, {}, {}, ResultScope::Clean, {24, 24, 24, {}},
                                  SampleHistory(HOSTILE_MODEL, HOSTILE_DEVICE));
         }},
        {"changes",
         [&] {
             ChangeList changes;
             changes.total = 1;
             // The index 2 is the first test after the two scores. The hostile texts stand in for
             // the model and for both version names.
             changes.changes.push_back({HOSTILE_MODEL, "kernel", HOSTILE_OS, HOSTILE_DEVICE, 0, {{2, 0.9, 1e-5}}});
             return ChangesPage(changes, 1, 50);
         }},
        {"message", [&] { return MessagePage(400, HOSTILE_DEVICE); }},
    };
    for (const auto& entry : pages) {
        std::string page = entry.second();
        SCOPED_TRACE(entry.first);
        EXPECT_FALSE(Has(page, "<script>alert"));
        EXPECT_FALSE(Has(page, "<img"));
        // The hostile OS text begins with a quote, an apostrophe and an ampersand. Escaped, the
        // apostrophe becomes &#39;, so this pair of characters can appear only if the text was
        // copied raw.
        EXPECT_FALSE(Has(page, "'&"));
        // Without this check, a page that simply dropped the hostile text would pass the others.
        EXPECT_TRUE(Has(page, "&lt;script&gt;alert(") || Has(page, "&lt;/script&gt;"));
        // Only the page's own scripts open and close: library, data, drawing.
        size_t scripts = Count(page, "<script");
        // A page has either no script or these three; a fourth would have come from the texts. The
        // equal number of closing tags shows that none of the texts ended a script early.
        EXPECT_TRUE(scripts == 0 || scripts == 3) << scripts;
        EXPECT_EQ(Count(page, "</script>"), scripts);
        if (scripts == 0) continue;
        EXPECT_TRUE(Has(page,
                        "<script src=\"/static/chart.min.js\"></script>\n<script type=\"application/json\" "
                        "id=\"chart-data\">"));
        // Once parsed, the chart data must hold the original text again, so escaping may change
        // how it is written but not what it says. The "processor" page is exempt: its two charts
        // label bins and carry no outside text.
        std::string data = ChartData(page).dump();
        EXPECT_TRUE(Has(data, "alert(") || Has(data, "</script>") || entry.first == std::string("processor")) << data;
    }
}

TEST(Addresses, OutsideValuesArePercentEncoded) {
    // Characters with a meaning in an address are encoded, the slash among them, and ü becomes its
    // two UTF-8 bytes, %C3%BC.
    EXPECT_EQ(ProcessorAddress("A&B <x>/ü?#"), "/processor?model=A%26B%20%3Cx%3E%2F%C3%BC%3F%23");
    EXPECT_EQ(CompareAddress({"1200345", "1300017"}), "/compare?ids=1200345,1300017");
    ResultFilter filter;
    filter.os = "Debian GNU/Linux 12 (bookworm)";
    // This is the plain address, with a bare ampersand between the fields; a page has to escape it
    // for HTML when it writes the link. The page field is left out for page 1, as the next check
    // shows.
    EXPECT_EQ(LatestAddress(filter, 2), "/?os=Debian%20GNU%2FLinux%2012%20%28bookworm%29&page=2");
    EXPECT_EQ(LatestAddress(ResultFilter{}, 1), "/");
    ResultRecord record = SampleRecord(1234);
    record.filenameSalt = 42;
    // The salt is padded to five digits, so 1234 with 42 becomes 1234 followed by 00042. Without
    // the padding, different pairs of id and salt could give the same number.
    EXPECT_EQ(DisplayAddress(record), "/baselines/V10/display.php?id=123400042");
}

TEST(SearchFields, DatesBecomeWholeDaysOrARefusal) {
    ResultFilter filter;
    std::string error;
    // 29 February is accepted because 2024 is a leap year; the same day in 2023 is among the
    // refusals below. The end date runs to its last second, so results of that day are included.
    ASSERT_TRUE(ResultFilterFromFields("Cortex-A9", "Debian", "2024-02-29", "2024-03-01", filter, error)) << error;
    EXPECT_EQ(filter.processorModel, "Cortex-A9");
    EXPECT_EQ(filter.os, "Debian");
    EXPECT_EQ(filter.fromTimeStamp, 20240229000000ULL);
    EXPECT_EQ(filter.toTimeStamp, 20240301235959ULL);
    // The filter still holds the limits from the call above, so this also shows that empty fields
    // reset them to 0, meaning no limit.
    ASSERT_TRUE(ResultFilterFromFields("", "", "", "", filter, error));
    EXPECT_EQ(filter.fromTimeStamp, 0u);
    EXPECT_EQ(filter.toTimeStamp, 0u);

    // Days and months that do not exist, the year and month zero, a month of one digit, missing
    // dashes and trailing text are all refused, not corrected to a nearby date.
    for (const char* bad : {"2023-02-29", "2024-13-01", "2024-04-31", "2024-1-01", "20240101", "2024-01-01x",
                            "0000-01-01", "2024-00-10"}) {
        EXPECT_FALSE(ResultFilterFromFields("", "", bad, "", filter, error)) << bad;
        // The message has to name the field at fault, since the same bad date is tried in both.
        EXPECT_NE(error.find("'from'"), std::string::npos) << error;
        EXPECT_FALSE(ResultFilterFromFields("", "", "", bad, filter, error)) << bad;
        EXPECT_NE(error.find("'to'"), std::string::npos) << error;
    }
}

TEST(SearchFields, DisplayIdsSplitAtCommasAndSpaces) {
    // Runs of separators and those at the ends give no empty entries, and a tab counts as a space.
    // A text of nothing but separators gives an empty list.
    EXPECT_EQ(SplitDisplayIds(" 1200345, 1300017 ,,1400001\t"),
              (std::vector<std::string>{"1200345", "1300017", "1400001"}));
    EXPECT_TRUE(SplitDisplayIds(" , ").empty());
}

}  // namespace
