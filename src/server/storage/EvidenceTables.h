#pragma once
// A result's evidence in the database: result_evidence (one row per result
// that has any, with the machine's reference), result_test_evidence (one row
// per test, its lists as JSON arrays) and the result's "clean" column; the counts of its model's
// verdicts (processor_verdicts, processor_counts); and how a model's
// results were judged.

#include <string>
#include <vector>

#include "server/storage/ResultRecord.h"
#include "server/storage/SqlConnection.h"

// The name of the verdict of a run nothing disturbed.
extern const char CLEAN_VERDICT[];

// Writes the evidence of the new result `resultId` of `processorModel` and
// counts its verdicts (nothing when it has none), inside the caller's
// transaction. The model's processor_counts row is the caller's.
bool WriteEvidence(SqlConnection& connection, int64_t resultId, const std::string& processorModel,
                   const ResultEvidence& evidence, std::string& error);

// Fills the evidence of every record read (those without any are left
// without): two queries for all of them.
bool LoadEvidence(SqlConnection& connection, std::vector<ResultRecord*>& records, std::string& error);

// The model's results, those with evidence, the clean ones and the count of
// each other verdict, in one snapshot.
bool ReadModelVerdicts(SqlConnection& connection, const std::string& processorModel, ModelVerdicts& verdicts,
                       std::string& error);

// The condition on a row of "results" that keeps it in `scope`, to follow a
// WHERE clause: " AND implausible = 0" for all, " AND implausible = 0 AND
// clean = 1" for the clean ones.
const char* ScopeCondition(ResultScope scope);

// The count of a model's results in `scope`, from its processor_counts row.
const char* ScopeCount(ResultScope scope);
