#pragma once
// The comparison as one self-contained HTML page (--report): the machines
// side by side, the Tresk scores, a bar chart per group drawn by Debian's
// Chart.js (inlined, so the page needs no network), the results with their
// ratios, the sub-results and, where evidence files exist, their verdicts
// and the spread of the runs. Every text taken from a file is escaped.

#include <string>

#include "compare/Comparison.h"
#include "html/ChartLibrary.h"

// The page, with `chartJs` as the chart library's source.
std::string HtmlReport(const Comparison& comparison, const std::string& chartJs);

// The page with the chart library read from `chartJsPath` (CHART_JS_PATH,
// as a rule); false with a one-line reason when it cannot be read.
bool MakeHtmlReport(const Comparison& comparison, const std::string& chartJsPath, std::string& page,
                    std::string& error);
