#pragma once
// What every page of the service shares: the frame around a page's body
// (header with the site's links, footer, style, and the chart library
// loaded from the service's own address), scrolling tables, the rows that
// describe a result's machine, and the text forms of times.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "server/storage/ResultRecord.h"

// A complete page: `title` (escaped) in the head and as the heading, `body`
// as written, and the charts of `charts` (BarChart descriptions) drawn.
std::string HtmlPage(const std::string& title, const std::string& body,
                     const nlohmann::json& charts = nlohmann::json::array());

// A table wrapped so that a wide one scrolls on a narrow screen.
std::string ScrollingTable(const std::string& id, const std::string& head, const std::string& rows);

// One row describing a result's machine and run, as the result and compare
// pages show them.
struct MachineRow {
    const char* label;
    std::string (*describe)(const ResultRecord& record);
};
const std::vector<MachineRow>& MachineRows();

// "2026-12-15 20:17:51 UTC" from a results file's YYYYMMDDhhmmss time stamp,
// which the program writes in UTC.
std::string RunAtText(uint64_t timeStamp);

// "2026-12-15 20:17:51 UTC" from seconds since the epoch.
std::string RegisteredText(int64_t secondsSinceEpoch);

// The day of a YYYYMMDDhhmmss time stamp as a date field shows it,
// "2026-12-15"; empty for 0 (no date).
std::string DateFieldText(uint64_t timeStamp);
