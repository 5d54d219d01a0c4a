#pragma once
// What every page of the service shares: the document around a page's
// body (header, footer, style, the chart library and the drawing code),
// links, the charts' data, and the text forms of numbers and times.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// Every byte but the unreserved ones (letters, digits, "-._~") as %XX, for
// a value inside a link's query string. HTML-escape the whole address after.
std::string PercentEncode(const std::string& text);

// `data` as JSON that can sit inside a <script> element: '<', '>' and '&'
// are written as \u003c, \u003e and \u0026, so no text in it can end the
// element or open a comment; bytes that are not UTF-8 become U+FFFD.
std::string ScriptJson(const nlohmann::json& data);

// <a href="address">text</a>, both escaped; `address` is built by the
// address functions, with any outside value in it percent-encoded.
std::string Link(const std::string& address, const std::string& text);

// One chart: a bar chart on the canvas `canvasId`, one data set per entry
// of `datasets` ({"label": ..., "data": [...]}), values null where there is
// none. Horizontal charts suit many labels on a narrow screen.
nlohmann::json BarChart(const std::string& canvasId, const std::string& title, const nlohmann::json& labels,
                        const nlohmann::json& datasets, bool horizontal);

// The canvas a chart of BarChart draws on, in its sized box.
std::string ChartCanvas(const std::string& canvasId, bool horizontal);

// A complete page: `title` (escaped) in the head and as the heading,
// `body` as written, and when `charts` holds any chart the chart library
// and the code that draws every chart of it.
std::string HtmlPage(const std::string& title, const std::string& body,
                     const nlohmann::json& charts = nlohmann::json::array());

// A table wrapped so that a wide one scrolls on a narrow screen.
std::string ScrollingTable(const std::string& id, const std::string& head, const std::string& rows);

// A table cell holding `text` escaped, with an optional class.
std::string Cell(const std::string& text, const char* cssClass = nullptr);
std::string HeadCell(const std::string& text);

// A number as JSON, or null when it is not finite (no ratio, no median).
nlohmann::json JsonNumber(double figure);

// "2026-12-15 20:17:51 UTC" from seconds since the epoch.
std::string RegisteredText(int64_t secondsSinceEpoch);

// The day of a YYYYMMDDhhmmss time stamp as a date field shows it,
// "2026-12-15"; empty for 0 (no date).
std::string DateFieldText(uint64_t timeStamp);
