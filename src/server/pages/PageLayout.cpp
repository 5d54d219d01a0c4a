#include "server/pages/PageLayout.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "report/HtmlReport.h"
#include "server/pages/Pages.h"

const char CHART_JS_ADDRESS[] = "/static/chart.min.js";

namespace {

using nlohmann::json;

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
)";

// Draws every chart the page's data describes. No animation, so a page
// looks the same printed or captured at once.
const char CHART_SCRIPT[] = R"(
(function () {
  var colours = ['#3366cc', '#dc3912', '#ff9900', '#109618', '#990099', '#0099c6', '#dd4477', '#66aa00'];
  var charts = JSON.parse(document.getElementById('chart-data').textContent);
  charts.forEach(function (chart) {
    var valueAxis = chart.horizontal ? 'x' : 'y';
    var scales = {};
    scales[valueAxis] = { beginAtZero: true };
    new Chart(document.getElementById(chart.canvas), {
      type: 'bar',
      data: {
        labels: chart.labels,
        datasets: chart.datasets.map(function (set, i) {
          return { label: set.label, data: set.data, backgroundColor: colours[i % colours.length] };
        })
      },
      options: {
        animation: false, responsive: true, maintainAspectRatio: false,
        indexAxis: chart.horizontal ? 'y' : 'x',
        plugins: { title: { display: true, text: chart.title },
                   legend: { display: chart.datasets.length > 1 } },
        scales: scales
      }
    });
  });
})();
)";

}  // namespace

std::string PercentEncode(const std::string& text) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += HEX[c >> 4];
            encoded += HEX[c & 15];
        }
    }
    return encoded;
}

std::string ScriptJson(const json& data) {
    std::string text = data.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string safe;
    safe.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '<':
            safe += "\\u003c";
            break;
        case '>':
            safe += "\\u003e";
            break;
        case '&':
            safe += "\\u0026";
            break;
        default:
            safe += c;
        }
    }
    return safe;
}

std::string Link(const std::string& address, const std::string& text) {
    return "<a href=\"" + HtmlEscape(address) + "\">" + HtmlEscape(text) + "</a>";
}

json BarChart(const std::string& canvasId, const std::string& title, const json& labels, const json& datasets,
              bool horizontal) {
    return {
        {"canvas", canvasId}, {"title", title}, {"labels", labels}, {"datasets", datasets}, {"horizontal", horizontal}};
}

std::string ChartCanvas(const std::string& canvasId, bool horizontal) {
    return std::string("<div class=\"chart") + (horizontal ? " horizontal" : "") + "\"><canvas id=\"" +
           HtmlEscape(canvasId) + "\"></canvas></div>\n";
}

std::string HtmlPage(const std::string& title, const std::string& body, const json& charts) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<link rel=\"icon\" href=\"data:,\">\n<title>" +
        HtmlEscape(title) + " - Zorvath Ombrix results</title>\n<style>" + STYLE +
        "</style>\n</head>\n<body>\n<header><span class=\"name\">Zorvath Ombrix results</span>\n<nav>" +
        Link("/", "Latest results") + " | " + Link("/processors", "Processors") + "</nav></header>\n<main>\n<h1>" +
        HtmlEscape(title) + "</h1>\n" + body + "</main>\n" + "<footer>Zorvath Ombrix results service</footer>\n";
    if (!charts.empty()) {
        page += "<script src=\"" + std::string(CHART_JS_ADDRESS) + "\"></script>\n" +
                "<script type=\"application/json\" id=\"chart-data\">" + ScriptJson(charts) + "</script>\n<script>" +
                CHART_SCRIPT + "</script>\n";
    }
    return page + "</body>\n</html>\n";
}

std::string ScrollingTable(const std::string& id, const std::string& head, const std::string& rows) {
    return "<div class=\"table\"><table id=\"" + HtmlEscape(id) + "\">\n<thead>" + head + "</thead>\n<tbody>\n" + rows +
           "</tbody>\n</table></div>\n";
}

std::string Cell(const std::string& text, const char* cssClass) {
    std::string open = cssClass ? std::string("<td class=\"") + cssClass + "\">" : "<td>";
    return open + HtmlEscape(text) + "</td>";
}

std::string HeadCell(const std::string& text) { return "<th>" + HtmlEscape(text) + "</th>"; }

json JsonNumber(double figure) { return std::isfinite(figure) ? json(figure) : json(nullptr); }

std::string RegisteredText(int64_t secondsSinceEpoch) {
    std::time_t seconds = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm utc{};
    if (gmtime_r(&seconds, &utc) == nullptr) return std::to_string(secondsSinceEpoch);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

std::string DateFieldText(uint64_t timeStamp) {
    if (timeStamp == 0) return "";
    unsigned long long day = timeStamp / 1000000;
    char text[32];
    std::snprintf(text, sizeof text, "%04llu-%02llu-%02llu", day / 10000, day / 100 % 100, day % 100);
    return text;
}
