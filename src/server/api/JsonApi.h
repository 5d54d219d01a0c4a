#pragma once
// The JSON form of results and processor models for scripts: the bodies of
// /api/results, /api/results/ID and /api/processors.

#include <nlohmann/json.hpp>

#include <vector>

#include "server/storage/ResultRecord.h"

// One result: its display id (the only handle the API gives), the
// machine, both Tresk scores, the sixteen results and the sub-results,
// keyed by the results file's own keys.
nlohmann::json ResultJson(const ResultRecord& record);

// A page of results with the paging figures.
nlohmann::json ResultListJson(const std::vector<ResultRecord>& records, int64_t page, int64_t pageSize, int64_t total);

nlohmann::json ProcessorsJson(const std::vector<ProcessorSummary>& processors);
