#pragma once
// The JSON form of results and processor models for scripts: the bodies of
// /api/results, /api/results/ID and /api/processors.

#include <nlohmann/json.hpp>

#include <vector>

#include "server/storage/ModelHistory.h"
#include "server/storage/ResultRecord.h"

// One result: its display id (the only handle the API gives), the
// machine, both Tresk scores, the sixteen results and the sub-results,
// keyed by the results file's own keys:
//   {"id": "1200345", "address": "/baselines/V10/display.php?id=1200345",
//    "processorModel": ..., "machine": {"processor", "manufacturer", "device",
//    "os", "kernel", "architecture", "sockets", "cores", "logicalProcessors",
//    "mhz", "memoryMiB"}, "testProcesses": 4,
//    "registeredAt": "2026-12-15T20:17:51Z", "timeStamp": 20261215201751,
//    "timeStampText": "2026-12-15 20:17:51", "cpuTresk": ..., "memTresk": ...,
//    "results": {"CPU_INTEGER_MATH": ..., ...}, "subResults": {"m_CPU_enc_SHA": ..., "CPU_mm": ..., ...},
//    "plausible": true, "implausibleReason": null,
//    "evidence": {"signature": "signed", "processorKinds": "4× Cortex-A72 1800 MHz", "clean": false,
//                 "tests": {"CPU_SORTING": {"verdicts": ["noisy"], "iterations": [4181.2, ...],
//                                           "placementKinds": ["Cortex-A72"]}, ...}}}
// Figures as the results file stores them (the iterations in the unit the
// pages show); null for one that is not a number. "evidence" is null for a
// result registered without evidence (or before the service kept it).
// An implausible result has "plausible": false and the reason.
nlohmann::json ResultJson(const ResultRecord& record);

// A page of results with the paging figures:
//   {"page": 1, "pageSize": 20, "total": 95, "results": [ResultJson, ...]}
nlohmann::json ResultListJson(const std::vector<ResultRecord>& records, int64_t page, int64_t pageSize, int64_t total);

// {"processors": [{"processorModel", "resultCount", "medianCpuTresk",
//   "medianMemTresk", "basis": "clean" or "all", "basisCount",
//   "implausibleCount", "address", "api"}, ...]}: the medians over the
// model's basis, basisCount results.
nlohmann::json ProcessorsJson(const std::vector<ProcessorSummary>& processors);

// One processor model over the results of `scope` (its basis unless asked):
//   {"processorModel", "address", "resultCount", "withEvidence", "clean",
//    "implausibleCount", "verdicts": {"noisy": 3, ...}, "basis": "clean",
//    "scope": "clean", "scopeCount": 14,
//    "medians": {"cpuTresk": ..., "memTresk": ..., "results": {"CPU_INTEGER_MATH": ..., ...}},
//    "history": {"kernel": {"versions": [{"version": "6.1.0-13-arm64", "count": 40,
//                  "firstRegistered": "2026-...Z", "figures": {"cpuTresk": {"median", "low", "high"}, ...}}],
//                "steps": [{"from": "...", "to": "...", "beyondNoise": true,
//                  "figures": {"CPU_INTEGER_MATH": {"ratio", "p", "adjustedP", "beyondNoise"}, ...}}]},
//                "os": {...}}}
// Figures as the results file stores them; "low" and "high" null where a
// version has too few results for an interval.
nlohmann::json ProcessorJson(const ModelVerdicts& verdicts, ResultScope scope, const ProcessorMedians& medians,
                             const ModelHistory& history);
