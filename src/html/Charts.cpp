#include "html/Charts.h"

#include "html/Escape.h"
#include "html/ScriptJson.h"

namespace {

using nlohmann::json;

const char CHART_DATA_ID[] = "chart-data";

// Draws every chart of the page's data (the element CHART_DATA_ID names).
const char DRAWING_SCRIPT[] = R"(
(function () {
  var colours = ['#3366cc', '#dc3912', '#ff9900', '#109618', '#990099', '#0099c6', '#dd4477', '#66aa00'];
  var charts = JSON.parse(document.getElementById('chart-data').textContent);
  charts.forEach(function (chart) {
    var valueAxis = chart.horizontal ? 'x' : 'y';
    var scales = {};
    scales[valueAxis] = { beginAtZero: true };
    // Counts step by whole numbers, never by tenths.
    if (chart.whole_numbers) scales[valueAxis].ticks = { precision: 0 };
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
                   legend: { display: chart.legend } },
        scales: scales
      }
    });
  });
})();
)";

std::string LibraryScript(const ChartLibrary& library) {
    if (library.placement == ChartLibrary::Placement::Address) {
        return "<script src=\"" + HtmlEscape(library.text) + "\"></script>\n";
    }
    return "<script>" + library.text + "</script>\n";
}

}  // namespace

json BarChart(const std::string& canvasId, const std::string& title, const json& labels, const json& datasets,
              bool horizontal) {
    return {{"canvas", canvasId},   {"title", title},           {"labels", labels},
            {"datasets", datasets}, {"horizontal", horizontal}, {"legend", datasets.size() > 1}};
}

std::string ChartCanvas(const std::string& canvasId, bool horizontal) {
    return std::string("<div class=\"chart") + (horizontal ? " horizontal" : "") + "\"><canvas id=\"" +
           HtmlEscape(canvasId) + "\"></canvas></div>\n";
}

const char* ChartDrawingScript() { return DRAWING_SCRIPT; }

std::string ChartScripts(const ChartLibrary& library, const json& charts) {
    if (charts.empty()) return "";
    return LibraryScript(library) + "<script type=\"application/json\" id=\"" + CHART_DATA_ID + "\">" +
           ScriptJson(charts) + "</script>\n<script>" + DRAWING_SCRIPT + "</script>\n";
}
