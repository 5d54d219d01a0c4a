#pragma once
// Bar and line charts on a page: each chart is described as JSON (its canvas, title,
// labels and data sets), the descriptions travel in the page as data, and
// one drawing script turns every description into a chart with the chart
// library. Nothing is animated, so a page looks the same printed or
// captured at once.

#include <nlohmann/json.hpp>

#include <string>

#include "html/ChartLibrary.h"

// A bar chart on the canvas `canvasId`, one data set per entry of
// `datasets` ({"label": ..., "data": [...]}), values null where there is
// none (see JsonNumber). Horizontal charts suit many labels on a narrow
// screen. The legend shows when there is more than one data set; set
// "legend" to true to show it always, and "whole_numbers" to true for a
// chart of counts, whose value axis then steps by whole numbers.
nlohmann::json BarChart(const std::string& canvasId, const std::string& title, const nlohmann::json& labels,
                        const nlohmann::json& datasets, bool horizontal = false);

// A line chart on the canvas `canvasId` over `labels`, one line per entry
// of `datasets` ({"label", "data"}, values null where there is none), each
// optionally {"hidden": true} (shown by a click on its legend entry) and
// {"intervals": [[low, high] or null per label]}, drawn as a whisker
// through each point. Its value axis does not start at zero.
nlohmann::json LineChart(const std::string& canvasId, const std::string& title, const nlohmann::json& labels,
                         const nlohmann::json& datasets);

// A line chart over time: each entry of `series` is
//   {"label": ..., "axis": "left" or "right", "colour": N, "dash": "solid",
//    "dashed" or "dotted", "points": [[x, y], ...]}
// (y null for a gap), drawn against a linear x axis titled `xTitle`, with
// a value axis on each side titled by `axisTitles` ({"left": ...,
// "right": ...}); every entry of `markers`, {"x": ..., "label": ...,
// "colour": N}, is a vertical line across the chart with its label at the
// top. Series of one colour belong together (a file), their dashes tell
// what they show.
nlohmann::json TimelineChart(const std::string& canvasId, const std::string& title, const std::string& xTitle,
                             const nlohmann::json& axisTitles, const nlohmann::json& series,
                             const nlohmann::json& markers);

// The canvas a chart draws on, in its box (class "chart", and "horizontal"
// for a horizontal chart): the page's style gives the box its size.
std::string ChartCanvas(const std::string& canvasId, bool horizontal = false);

// The scripts that draw `charts` (BarChart and LineChart descriptions): the library, the
// charts' data and the drawing code; empty when there are no charts.
std::string ChartScripts(const ChartLibrary& library, const nlohmann::json& charts);

// The drawing code exactly as ChartScripts puts it inside its <script>
// element (a page's Content-Security-Policy names it by its hash).
const char* ChartDrawingScript();
