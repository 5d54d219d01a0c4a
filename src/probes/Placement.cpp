/*
 * Turns the text of a task's stat and sched files into a processor number and a migration count,
 * and folds such readings into a track. ReadPlacement gives nothing without the processor but lets
 * the count be absent. PlacementTrack therefore keeps both the changes it saw itself and the
 * kernel's first and last counts, and Migrations() chooses between them.
 */
#include "probes/Placement.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "probes/ProcStat.h"
#include "probes/SystemFile.h"
#include "sysinfo/KernelText.h"

namespace {

// Field 39 counted from the state, field 3.
const size_t PROCESSOR_INDEX = 39 - 3;

std::string TaskDirectory(pid_t pid, pid_t tid, const std::string& root) {
    std::string process = root + "/proc/" + std::to_string(pid);
    return tid == 0 ? process : process + "/task/" + std::to_string(tid);
}

}  // namespace

std::optional<int> ParseLastProcessor(const std::string& statText) {
    std::vector<std::string> fields = FieldsAfterName(statText);
    if (fields.size() <= PROCESSOR_INDEX) return std::nullopt;
    std::optional<long> processor = WholeNumberText(fields[PROCESSOR_INDEX]);
    if (!processor) return std::nullopt;
    return static_cast<int>(*processor);
}

std::optional<uint64_t> ParseMigrations(const std::string& schedText) {
    std::istringstream lines(schedText);
    for (std::string line; std::getline(lines, line);) {
        size_t colon = line.find(':');
        // The whole trimmed key is compared, so padding before the colon does not matter and a
        // longer key that contains this one does not match.
        if (colon == std::string::npos || TrimmedText(line.substr(0, colon)) != "se.nr_migrations") continue;
        std::optional<long> count = WholeNumberText(line.substr(colon + 1));
        if (count) return static_cast<uint64_t>(*count);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<PlacementReading> ReadPlacement(pid_t pid, pid_t tid, const std::string& root) {
    std::string directory = TaskDirectory(pid, tid, root);
    std::optional<int> processor = ParseLastProcessor(ReadSystemFile(directory + "/stat"));
    if (!processor) return std::nullopt;
    return PlacementReading{*processor, ParseMigrations(ReadSystemFile(directory + "/sched"))};
}

void PlacementTrack::Add(const PlacementReading& reading) {
    mReadings++;
    // Keeps the list sorted and free of duplicates: readings on 3, 1 and 3 leave 1, 3.
    auto at = std::lower_bound(mProcessors.begin(), mProcessors.end(), reading.processor);
    if (at == mProcessors.end() || *at != reading.processor) mProcessors.insert(at, reading.processor);
    if (mLastProcessor && *mLastProcessor != reading.processor) mChanges++;
    mLastProcessor = reading.processor;
    if (reading.migrations) {
        if (!mFirstCount) mFirstCount = reading.migrations;
        mLastCount = reading.migrations;
    }
}

uint64_t PlacementTrack::Migrations() const {
    // Add() sets both counts together, so a first count implies a last one. Counts of 10 and then
    // 14 give 4, unless more changes were seen. A count that went down gives 0, as the unsigned
    // difference would wrap to a huge number.
    uint64_t counted = mFirstCount && *mLastCount >= *mFirstCount ? *mLastCount - *mFirstCount : 0;
    return std::max(counted, mChanges);
}
