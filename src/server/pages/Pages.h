#pragma once
// The service's HTML pages, each a function from what the store returned to
// a complete page. Every text that came from outside (a results file, a
// query) is escaped; the charts are drawn by Debian's Chart.js, which the
// server itself serves (ROUTE_CHART_LIBRARY). Their links come from
// PageAddresses.h.

#include <string>
#include <vector>

#include "server/storage/ModelHistory.h"
#include "server/storage/ResultRecord.h"

// How many results the compare page shows side by side.
const size_t MIN_COMPARED_RESULTS = 2;
const size_t MAX_COMPARED_RESULTS = 8;

// One result: machine, both Tresk scores, the sixteen results with their
// units beside the median of its processor model (over the results of
// medians.scope), the sub-results, and links to compare it (with other
// results of its model); an implausible result says so and why.
std::string DisplayPage(const ResultRecord& record, const ProcessorMedians& medians,
                        const std::vector<ResultRecord>& sameModel);

// The latest results, newest first, with the search form filled from
// `filter`; `page` counts from 1.
std::string LatestPage(const std::vector<ResultRecord>& records, const ResultFilter& filter, int64_t page,
                       int64_t pageSize, int64_t total);

// Every processor model with its count, its median scores over its basis
// (and which results those are) and its implausible results.
std::string ProcessorsPage(const std::vector<ProcessorSummary>& processors);

// The scope the processor page's "clean" field asks for: "1" the clean
// results, "0" all, empty the model's basis (BasisOf). False for any other
// value.
bool ProcessorScope(const std::string& cleanField, const ModelVerdicts& verdicts, ResultScope& scope);

// One processor model: how its results were judged (implausible ones
// counted), its medians and the distribution of both Tresk scores as
// charts over the results of `scope` (saying which, with a link to the
// other scope), its history per kernel version and operating system, and
// its latest results.
std::string ProcessorPage(const ProcessorMedians& medians, const Histogram& cpuTresk, const Histogram& memTresk,
                          const std::vector<ResultRecord>& latest, ResultScope scope = ResultScope::All,
                          const ModelVerdicts& verdicts = ModelVerdicts(),
                          const ModelHistory& history = ModelHistory());

// The steps of every model's history judged beyond the noise, newest
// first, `pageSize` a page; `page` counts from 1.
std::string ChangesPage(const ChangeList& changes, int64_t page, int64_t pageSize);

// Two to eight results side by side, ratios to the first, with charts
// (a 400 MessagePage for fewer or more).
std::string ComparePage(const std::vector<ResultRecord>& records);

// A short page for a refusal or a missing result.
std::string MessagePage(int status, const std::string& message);
