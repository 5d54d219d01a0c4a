#pragma once
// What the pages show of a processor model's history: per kernel version
// and per operating system a chart of each figure's median relative to the
// model's (with its interval), the steps judged and those beyond the
// noise, and the table of every version's medians.

#include <nlohmann/json.hpp>

#include <string>

#include "server/storage/ModelHistory.h"

// The history's section of the processor page; its charts are added to `charts`.
std::string HistorySection(const ModelHistory& history, nlohmann::json& charts);

// "Kernel version", "Operating system": a dimension's name as a heading says it.
std::string DimensionLabel(const std::string& dimension);

// "Integer Math 0.93× (p 2.1e-09)": a figure that moved beyond the noise.
std::string ChangedFigureText(size_t figure, double ratio, double adjustedP);
