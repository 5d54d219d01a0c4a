#pragma once
// The addresses of the service's pages with their values filled in, built
// from the address table (results/ServiceAddresses.h): the pages' links,
// the API's "address" fields and the benches' requests. And the reverse:
// the values a listing's and a comparison's query fields ask for.

#include <string>
#include <vector>

#include "server/storage/ResultRecord.h"

std::string DisplayAddress(const std::string& displayId);                // /baselines/V10/display.php?id=...
std::string DisplayAddress(const ResultRecord& record);                  // the same for the record's display id
std::string CompareAddress(const std::vector<std::string>& displayIds);  // /compare?ids=A,B,...
std::string ProcessorAddress(const std::string& processorModel);         // /processor?model=...
// The processor page with its figures taken over the results of `scope`:
// /processor?model=...&clean=1 (the clean ones) or &clean=0 (all).
std::string ProcessorAddress(const std::string& processorModel, ResultScope scope);
inline constexpr char CLEAN_FIELD[] = "clean";
// The processor page at its history of `dimension` ("kernel", "os"): /processor?model=...#history-kernel
std::string ProcessorHistoryAddress(const std::string& processorModel, const std::string& dimension);
// The anchor of that section on the page: "history-kernel".
std::string HistoryAnchor(const std::string& dimension);
std::string ApiProcessorAddress(const std::string& processorModel);  // /api/processor?model=...
std::string ChangesAddress(int64_t page);                            // /changes, /changes?page=N
// The latest results matching `filter`, at `page` (from 1):
// /?processor=...&os=...&from=YYYY-MM-DD&to=YYYY-MM-DD&page=N, empty fields left out.
std::string LatestAddress(const ResultFilter& filter, int64_t page);

// The filter the search form's fields ask for; false with a one-line
// reason when a date is not a real YYYY-MM-DD day. Empty fields do not filter.
bool ResultFilterFromFields(const std::string& model, const std::string& os, const std::string& from,
                            const std::string& to, ResultFilter& filter, std::string& error);

// The display ids of an "ids" field, in order, split at commas and white
// space (each still to be checked with ParseDisplayId).
std::vector<std::string> SplitDisplayIds(const std::string& text);
