#pragma once
// The medians of a processor model's figures and their cache, the table
// processor_medians: medians are kept with the number of results they were
// taken over, read again while the model's count is unchanged, and taken
// afresh and kept once it has grown (PostgreSQL takes them itself; SQLite's
// figures are read and their medians taken here). Nothing is kept in
// memory, so several server processes can share one database.

#include <string>
#include <vector>

#include "server/storage/ResultRecord.h"
#include "server/storage/SqlConnection.h"

// The count of the model's results in `scope` and the median of each of
// their figures (resultCount 0, and no medians, when there are none). Each
// scope has its own count and kept medians (processor_medians,
// processor_clean_medians).
bool ReadModelMedians(SqlConnection& connection, const std::string& processorModel, ResultScope scope,
                      ProcessorMedians& medians, std::string& error);

// Keeps `medians` (of medians.scope, taken over medians.resultCount
// results) for the model's next page, unless newer ones are kept already.
bool KeepModelMedians(SqlConnection& connection, const ProcessorMedians& medians, std::string& error);

// Every processor model with its count, its basis and its median Tresk
// scores over the basis, most results first: the kept medians where they
// are still right, the others read from the model's index on each score.
bool ReadProcessorSummaries(SqlConnection& connection, std::vector<ProcessorSummary>& processors, std::string& error);
