/*
 * Builds the HTML and JSON from which a page draws its charts in the browser. TimelineChart,
 * BarChart and LineChart each describe one chart as a JSON object whose "canvas" names an element
 * written by ChartCanvas; ChartScripts takes an array of them and emits it between the library and
 * the drawing script. That script parses the array, picks a drawing path by "type" and finds each
 * canvas by its id. The JSON keys bind the two languages: one renamed here alone reads as
 * undefined in the script.
 */
#include "html/Charts.h"

#include "html/Escape.h"
#include "html/ScriptJson.h"

namespace {

using nlohmann::json;

// The drawing script spells this id out in its own text, so both must change together; otherwise
// its lookup gives null and no chart is drawn.
const char CHART_DATA_ID[] = "chart-data";

// Draws every chart of the page's data (the element CHART_DATA_ID names).
const char DRAWING_SCRIPT[] = R"(
(function () {
  var colours = ['#3366cc', '#dc3912', '#ff9900', '#109618', '#990099', '#0099c6', '#dd4477', '#66aa00',
                 '#b82e2e', '#316395', '#994499', '#22aa99', '#aaaa11', '#6633cc', '#e67300', '#8b0707',
                 '#651067', '#329262'];
  // A line chart's data sets may carry "intervals" ([low, high] per point,
  // null where there is none): drawn as a whisker through each point of a
  // visible data set. The count drawn is kept on the chart for the tests.
  var whiskers = {
    id: 'ombrixIntervals',
    afterDatasetsDraw: function (c) {
      var ctx = c.ctx, scale = c.scales.y, drawn = 0;
      ctx.save();
      c.data.datasets.forEach(function (set, i) {
        if (!set.intervals || !c.isDatasetVisible(i)) return;
        c.getDatasetMeta(i).data.forEach(function (point, j) {
          var v = set.intervals[j];
          if (!v) return;
          var low = scale.getPixelForValue(v[0]), high = scale.getPixelForValue(v[1]);
          ctx.beginPath();
          ctx.moveTo(point.x, low); ctx.lineTo(point.x, high);
          ctx.moveTo(point.x - 3, low); ctx.lineTo(point.x + 3, low);
          ctx.moveTo(point.x - 3, high); ctx.lineTo(point.x + 3, high);
          ctx.strokeStyle = set.borderColor; ctx.lineWidth = 1; ctx.stroke();
          drawn++;
        });
      });
      ctx.restore();
      c.$ombrixIntervals = drawn;
    }
  };
  // The value axis of a line chart spans its shown data sets' intervals too.
  function intervalRange(chart) {
    var range = {};
    chart.datasets.forEach(function (set) {
      if (set.hidden) return;
      (set.intervals || []).forEach(function (v) {
        if (!v) return;
        range.min = range.min === undefined ? v[0] : Math.min(range.min, v[0]);
        range.max = range.max === undefined ? v[1] : Math.max(range.max, v[1]);
      });
    });
    return range;
  }
  var charts = JSON.parse(document.getElementById('chart-data').textContent);
  var dashes = { solid: [], dashed: [6, 3], dotted: [2, 3] };
  // Vertical lines at the markers' x, each with its label at the top; what
  // was drawn is kept on the chart ($ombrixMarkers) for the browser test.
  var markerPlugin = {
    id: 'ombrixMarkers',
    afterDatasetsDraw: function (chart) {
      var markers = chart.config.options.ombrixMarkers || [];
      var area = chart.chartArea, ctx = chart.ctx, drawn = 0;
      ctx.save();
      markers.forEach(function (marker, i) {
        var x = chart.scales.x.getPixelForValue(marker.x);
        if (!(x >= area.left && x <= area.right)) return;
        ctx.beginPath();
        ctx.setLineDash([4, 4]);
        ctx.lineWidth = 2;
        ctx.strokeStyle = colours[marker.colour % colours.length];
        ctx.moveTo(x, area.top);
        ctx.lineTo(x, area.bottom);
        ctx.stroke();
        ctx.setLineDash([]);
        ctx.fillStyle = ctx.strokeStyle;
        ctx.font = '12px sans-serif';
        ctx.textAlign = x > (area.left + area.right) / 2 ? 'right' : 'left';
        ctx.fillText(marker.label, x + (ctx.textAlign === 'left' ? 4 : -4), area.top + 14 + 14 * i);
        drawn++;
      });
      ctx.restore();
      chart.$ombrixMarkers = drawn;
    }
  };
  function drawTimeline(chart) {
    new Chart(document.getElementById(chart.canvas), {
      type: 'line',
      data: {
        datasets: chart.series.map(function (set) {
          var colour = colours[set.colour % colours.length];
          return {
            label: set.label, yAxisID: set.axis === 'right' ? 'y1' : 'y',
            data: set.points.map(function (p) { return { x: p[0], y: p[1] }; }),
            borderColor: colour, backgroundColor: colour, borderDash: dashes[set.dash] || [],
            borderWidth: set.dash === 'solid' ? 2.5 : 1.5, pointRadius: set.dash === 'solid' ? 2 : 0,
            spanGaps: false, tension: 0
          };
        })
      },
      options: {
        animation: false, responsive: true, maintainAspectRatio: false,
        interaction: { mode: 'nearest', intersect: false },
        ombrixMarkers: chart.markers,
        plugins: { title: { display: true, text: chart.title }, legend: { display: true } },
        scales: {
          x: { type: 'linear', title: { display: true, text: chart.x_title } },
          y: { position: 'left', beginAtZero: true, title: { display: true, text: chart.axes.left } },
          y1: { position: 'right', beginAtZero: true, grid: { drawOnChartArea: false },
                title: { display: true, text: chart.axes.right } }
        }
      },
      plugins: [markerPlugin]
    });
  }
  charts.forEach(function (chart) {
    if (chart.type === 'timeline') { drawTimeline(chart); return; }
    var line = chart.type === 'line';
    var valueAxis = chart.horizontal ? 'x' : 'y';
    var scales = {};
    scales[valueAxis] = { beginAtZero: !line };
    if (line) {
      var range = intervalRange(chart);
      scales[valueAxis].suggestedMin = range.min;
      scales[valueAxis].suggestedMax = range.max;
    }
    // Counts step by whole numbers, never by tenths.
    if (chart.whole_numbers) scales[valueAxis].ticks = { precision: 0 };
    new Chart(document.getElementById(chart.canvas), {
      type: line ? 'line' : 'bar',
      data: {
        labels: chart.labels,
        datasets: chart.datasets.map(function (set, i) {
          var colour = colours[i % colours.length];
          return { label: set.label, data: set.data, backgroundColor: colour, borderColor: colour,
                   hidden: !!set.hidden, intervals: set.intervals, spanGaps: true };
        })
      },
      options: {
        animation: false, responsive: true, maintainAspectRatio: false,
        indexAxis: chart.horizontal ? 'y' : 'x',
        plugins: { title: { display: true, text: chart.title },
                   legend: { display: chart.legend } },
        scales: scales
      },
      plugins: line ? [whiskers] : []
    });
  });
})();
)";

std::string LibraryScript(const ChartLibrary& library) {
    if (library.placement == ChartLibrary::Placement::Address) {
        return "<script src=\"" + HtmlEscape(library.text) + "\"></script>\n";
    }
    // Script content is raw text to the HTML parser, so escaping would put entities into the
    // JavaScript. The source goes in unchanged and must hold no end of script, which
    // ReadInlineChartLibrary checks.
    return "<script>" + library.text + "</script>\n";
}

}  // namespace

// `axisTitles` needs "left" and "right". Each series has "points" as [x, y] pairs, and goes on the
// left axis unless its "axis" is "right". Its "colour" is a non-negative index that wraps round
// the script's 18 colours, so 20 gives the third. Markers outside the plotted x range are skipped.
json TimelineChart(const std::string& canvasId, const std::string& title, const std::string& xTitle,
                   const json& axisTitles, const json& series, const json& markers) {
    // Each inner pair starts with a string, which makes nlohmann::json build an object here rather
    // than an array.
    return {{"canvas", canvasId}, {"type", "timeline"}, {"title", title},   {"x_title", xTitle},
            {"axes", axisTitles}, {"series", series},   {"markers", markers}};
}

// No "type" is set: the script draws whatever is neither "timeline" nor "line" as bars, with the
// value axis starting at zero. A "whole_numbers" key added to the result keeps that axis's ticks
// whole.
json BarChart(const std::string& canvasId, const std::string& title, const json& labels, const json& datasets,
              bool horizontal) {
    // `datasets` must be an array, even for one data set: size() is then 1 and the legend stays
    // off. A bare object with "label" and "data" would count its two keys and turn it on.
    return {{"canvas", canvasId},   {"title", title},           {"labels", labels},
            {"datasets", datasets}, {"horizontal", horizontal}, {"legend", datasets.size() > 1}};
}

// A data set may add "hidden" and "intervals", the latter matched to its points by index.
// Intervals of shown sets stretch the suggested value range: [2, 5] and [3, 9] give 2 to 9. Null
// values are bridged by the line, whereas a timeline leaves a gap.
json LineChart(const std::string& canvasId, const std::string& title, const json& labels, const json& datasets) {
    // The value axis has to stay vertical, since the whiskers take their pixels from the y scale.
    // The legend shows even for one data set, because clicking an entry there reveals a hidden
    // one.
    return {{"type", "line"},       {"canvas", canvasId},  {"title", title}, {"labels", labels},
            {"datasets", datasets}, {"horizontal", false}, {"legend", true}};
}

// The charts are drawn without a fixed aspect ratio, so the canvas takes its height from this div.
// `horizontal` only adds a class here and should match the flag given to BarChart.
std::string ChartCanvas(const std::string& canvasId, bool horizontal) {
    return std::string("<div class=\"chart") + (horizontal ? " horizontal" : "") + "\"><canvas id=\"" +
           HtmlEscape(canvasId) + "\"></canvas></div>\n";
}

const char* ChartDrawingScript() { return DRAWING_SCRIPT; }

std::string ChartScripts(const ChartLibrary& library, const json& charts) {
    // A page without charts gets no script at all, not even the library.
    if (charts.empty()) return "";
    // Order matters: the drawing script runs as soon as it is parsed and needs the library's Chart
    // and the data element by then. The canvases must precede this text in the page for the same
    // reason. The JSON type keeps the browser from executing the data.
    return LibraryScript(library) + "<script type=\"application/json\" id=\"" + CHART_DATA_ID + "\">" +
           ScriptJson(charts) + "</script>\n<script>" + DRAWING_SCRIPT + "</script>\n";
}
