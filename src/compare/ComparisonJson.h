#pragma once
// The comparison as JSON (--json): the files with their machines and
// checksum status, every row's figures and ratios, the geometric means.
// Figures and ratios that are not numbers are null.

#include <nlohmann/json.hpp>

#include "compare/Comparison.h"

nlohmann::json ComparisonJson(const Comparison& comparison);
