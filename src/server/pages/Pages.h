#pragma once
// The service's HTML pages, each a function from what the store returned to
// a complete page. Every text that came from outside (a results file, a
// query) is escaped; the charts are drawn by Debian's Chart.js, which the
// server itself serves at CHART_JS_ADDRESS.

#include <string>
#include <vector>

#include "server/storage/ResultRecord.h"

extern const char CHART_JS_ADDRESS[];  // "/static/chart.min.js"

// Links between the pages, built in one place.
std::string DisplayAddress(const ResultRecord& record);                  // /baselines/V10/display.php?id=...
std::string CompareAddress(const std::vector<std::string>& displayIds);  // /compare?ids=A,B,...
std::string ProcessorAddress(const std::string& processorModel);         // /processor?model=...
// The latest results matching `filter`, at `page` (from 1):
// /?processor=...&os=...&from=YYYY-MM-DD&to=YYYY-MM-DD&page=N, empty fields left out.
std::string LatestAddress(const ResultFilter& filter, int64_t page);

// The query fields these addresses and the pages' forms use.
extern const char MODEL_FIELD[];      // "model": the processor model of /processor
extern const char PROCESSOR_FIELD[];  // "processor": exact processor model a listing shows
extern const char OS_FIELD[];         // "os": exact OS name
extern const char FROM_FIELD[];       // "from": YYYY-MM-DD, the first day included
extern const char TO_FIELD[];         // "to": YYYY-MM-DD, the last day included
extern const char PAGE_FIELD[];       // "page": from 1
extern const char IDS_FIELD[];        // "ids": display ids separated by commas

// The filter the search form's fields ask for; false with a one-line
// reason when a date is not a real YYYY-MM-DD day. Empty fields do not filter.
bool ResultFilterFromFields(const std::string& model, const std::string& os, const std::string& from,
                            const std::string& to, ResultFilter& filter, std::string& error);

// The display ids of an "ids" field, in order, split at commas and white
// space (each still to be checked with ParseDisplayId).
std::vector<std::string> SplitDisplayIds(const std::string& text);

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
