#pragma once
// The service's HTML pages, each a function from what the store returned to
// a complete page. Every text that came from outside (a results file, a
// query) is escaped; the charts are drawn by Debian's Chart.js, which the
// server itself serves (ROUTE_CHART_LIBRARY). Their links come from
// PageAddresses.h.

#include <string>
#include <vector>

#include "server/storage/ResultRecord.h"

// How many results the compare page shows side by side.
const size_t MIN_COMPARED_RESULTS = 2;
const size_t MAX_COMPARED_RESULTS = 8;

// One result: machine, both Tresk scores, the sixteen results with their
// units beside the median of its processor model, the sub-results, and
// links to compare it (with other results of its model).
std::string DisplayPage(const ResultRecord& record, const ProcessorMedians& medians,
                        const std::vector<ResultRecord>& sameModel);

// The latest results, newest first, with the search form filled from
// `filter`; `page` counts from 1.
std::string LatestPage(const std::vector<ResultRecord>& records, const ResultFilter& filter, int64_t page,
                       int64_t pageSize, int64_t total);

// Every processor model with its count and median scores.
std::string ProcessorsPage(const std::vector<ProcessorSummary>& processors);

// One processor model: its medians, the distribution of both Tresk scores
// as charts, and its latest results.
std::string ProcessorPage(const ProcessorMedians& medians, const Histogram& cpuTresk, const Histogram& memTresk,
                          const std::vector<ResultRecord>& latest);

// Two to eight results side by side, ratios to the first, with charts
// (a 400 MessagePage for fewer or more).
std::string ComparePage(const std::vector<ResultRecord>& records);

// A short page for a refusal or a missing result.
std::string MessagePage(int status, const std::string& message);
