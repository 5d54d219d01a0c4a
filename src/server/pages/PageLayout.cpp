/*
 * Wraps page bodies in the site's common frame and turns machine data and times into display text.
 * HtmlPage is the way out for a whole page: it puts the title and body through Frame, adds the
 * style and the chart descriptions, and hands the parts to HtmlDocument. The machine rows pair a
 * label with a function over a record, so pages showing one result or several can walk the same
 * list. The time functions work in UTC and fall back to plain digits where a value does not make a
 * date.
 */
#include "server/pages/PageLayout.h"

#include <cstdio>
#include <ctime>

#include "compare/ComparisonText.h"
#include "html/Elements.h"
#include "html/Escape.h"
#include "html/PageShell.h"
#include "results/ServiceAddresses.h"

namespace {

const char SITE_NAME[] = "Zorvath Ombrix results";

// The selectors are tied to class names and id prefixes in the pages' markup, so renaming one
// means changing both sides. A .chart box has its own height and relative position because
// Chart.js sizes a responsive canvas from its container.
const char STYLE[] = R"(
* { box-sizing: border-box; }
body { font-family: sans-serif; margin: 0; color: #222; background: #fff; line-height: 1.4; }
header, main, footer { padding: 0.6em 1em; max-width: 72rem; margin: 0 auto; }
header { display: flex; flex-wrap: wrap; gap: 0.4em 1.5em; align-items: baseline; border-bottom: 1px solid #ccc; }
header .name { font-weight: bold; }
footer { border-top: 1px solid #ccc; color: #666; font-size: 0.9em; margin-top: 2em; }
h1 { font-size: 1.4em; overflow-wrap: anywhere; } h2 { font-size: 1.15em; margin-top: 1.6em; }
a { color: #1a4f9c; }
.table { overflow-x: auto; max-width: 100%; }
table { border-collapse: collapse; margin: 0.4em 0; }
th, td { border: 1px solid #ccc; padding: 0.25em 0.5em; text-align: left; vertical-align: top; }
td.figure, td.ratio { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.ratio { color: #555; }
.charts { display: flex; flex-wrap: wrap; gap: 1.5em; }
.chart { position: relative; width: 34em; max-width: 100%; height: 20em; }
.chart.horizontal { height: 30em; }
.charts.wide .chart { width: 100%; height: 26em; }
.note { color: #555; font-size: 0.9em; }
form { display: flex; flex-wrap: wrap; gap: 0.5em 1em; align-items: end; margin: 0.5em 0; }
form label { display: flex; flex-direction: column; font-size: 0.9em; }
input { font-size: 1em; padding: 0.2em; max-width: 100%; }
nav.paging { display: flex; flex-wrap: wrap; gap: 1em; margin: 0.5em 0; }
td.noise { color: #888; }
table[id^="versions-"] th, table[id^="versions-"] td { white-space: nowrap; }
td.beyond, .implausible { color: #b00; font-weight: bold; }
p.implausible { font-weight: normal; }
)";

// The title is escaped here, but the body goes in as it is: callers must have escaped any outside
// text in it already.
std::string Frame(const std::string& title, const std::string& body) {
    return std::string("<header><span class=\"name\">") + SITE_NAME + "</span>\n<nav>" +
           Link(AddressOf(ROUTE_LATEST).path, "Latest results") + " | " +
           Link(AddressOf(ROUTE_PROCESSORS).path, "Processors") + " | " +
           Link(AddressOf(ROUTE_CHANGES).path, "Changes") + "</nav></header>\n<main>\n<h1>" + HtmlEscape(title) +
           "</h1>\n" + body + "</main>\n<footer>Zorvath Ombrix results service</footer>\n";
}

std::string Count(int value) { return std::to_string(value); }

}  // namespace

std::string HtmlPage(const std::string& title, const std::string& body, const nlohmann::json& charts) {
    PageParts page;
    page.title = title + " - " + SITE_NAME;
    page.style = STYLE;
    page.body = Frame(title, body);
    page.charts = charts;
    page.library = ChartLibrary::At(AddressOf(ROUTE_CHART_LIBRARY).path);
    return HtmlDocument(page);
}

std::string ScrollingTable(const std::string& id, const std::string& head, const std::string& rows) {
    return "<div class=\"table\">" + Table(id, head, rows) + "</div>\n";
}

// Built on the first call and kept until the program ends, so the reference may be held. The
// lambdas capture nothing, which lets them convert to the plain function pointers of MachineRow.
// The order here is the order of the rows for whoever walks the list.
const std::vector<MachineRow>& MachineRows() {
    static const std::vector<MachineRow> rows = {
        {"Processor", [](const ResultRecord& r) { return r.results.machine.processor; }},
        {"Manufacturer", [](const ResultRecord& r) { return r.results.machine.manufacturer; }},
        {"Device", [](const ResultRecord& r) { return r.results.machine.device; }},
        {"Operating system", [](const ResultRecord& r) { return r.results.machine.os; }},
        {"Kernel", [](const ResultRecord& r) { return r.results.machine.kernel; }},
        {"Architecture", [](const ResultRecord& r) { return r.results.machine.architecture; }},
        {"Sockets / cores / logical processors",
         [](const ResultRecord& r) {
             const MachineDescription& m = r.results.machine;
             return Count(m.numSockets) + " / " + Count(m.numCores) + " / " + Count(m.numLogicals);
         }},
        {"Clock", [](const ResultRecord& r) { return Count(r.results.machine.cpuFrequency) + " MHz"; }},
        {"Memory", [](const ResultRecord& r) { return std::to_string(r.results.machine.memory) + " MiB"; }},
        {"Test processes", [](const ResultRecord& r) { return Count(r.results.numTestProcesses); }},
        {"Run at", [](const ResultRecord& r) { return RunAtText(r.results.timeStamp); }},
    };
    return rows;
}

// Only the lengths are compared: 20261215201751 has 14 digits while "2026-12-15 20:17:51" has 19
// characters, so UTC is added. Text as long as the digits themselves is taken to be the
// unformatted number.
std::string RunAtText(uint64_t timeStamp) {
    std::string text = TimeStampText(timeStamp);
    // A time stamp that is no date is shown as its digits, without a zone.
    return text.size() == std::to_string(timeStamp).size() ? text : text + " UTC";
}

std::string RegisteredText(int64_t secondsSinceEpoch) {
    std::time_t seconds = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm utc{};
    // gmtime_r writes into the local struct, so threads building pages at once do not share a
    // buffer as they would with gmtime. It returns null when the year does not fit, and the raw
    // seconds are shown instead.
    if (gmtime_r(&seconds, &utc) == nullptr) return std::to_string(secondsSinceEpoch);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

// Drops the time of day: 20261215201751 / 1000000 is 20261215, from which 2026, 12 and 15 are cut
// by division and remainder. The result has the form ParseDate accepts, so a date put in a link
// can be read back. Zero gives an empty text, which LatestAddress leaves out of its query.
std::string DateFieldText(uint64_t timeStamp) {
    if (timeStamp == 0) return "";
    unsigned long long day = timeStamp / 1000000;
    char text[32];
    std::snprintf(text, sizeof text, "%04llu-%02llu-%02llu", day / 10000, day / 100 % 100, day % 100);
    return text;
}
