#pragma once
// A complete HTML document around a page's own parts: the doctype, the head
// (character set, viewport, an empty icon so that no browser asks for one,
// the title and the page's style), the body as the page wrote it and, when
// the page has charts, the scripts that draw them.

#include <nlohmann/json.hpp>

#include <string>

#include "html/ChartLibrary.h"

struct PageParts {
    std::string title;                                 // plain text; escaped here
    std::string style;                                 // the page's style sheet
    std::string body;                                  // markup, as written
    nlohmann::json charts = nlohmann::json::array();   // BarChart and LineChart descriptions
    ChartLibrary library = ChartLibrary::Inlined("");  // where the charts' library comes from
};

std::string HtmlDocument(const PageParts& parts);
