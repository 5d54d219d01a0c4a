#pragma once
// The comparison as JSON (--json): the files with their machines (and the
// processor kinds their evidence names) and checksum status, every row's
// figures, ratios and verdicts with the files placed on other kinds than
// the first's, the geometric means, and the rows by kind. Figures and
// ratios that are not numbers are null.

#include <nlohmann/json.hpp>

#include "compare/Comparison.h"

nlohmann::json ComparisonJson(const Comparison& comparison);
