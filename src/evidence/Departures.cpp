/*
 * Collects notes on how a run strayed from its test and turns their kinds into words, with one
 * mutex guarding the list.
 */
#include "evidence/Departures.h"

#include <utility>


namespace {

struct DepartureNameRow {
    Departure kind;
    const char* name;
};

const DepartureNameRow DEPARTURE_NAMES[] = {
    {Departure::FewerWorkers, "fewer workers"}, {Departure::SmallerBuffer, "smaller buffer"},
    {Departure::WorkerLost, "worker lost"},     {Departure::TimedOut, "timed out"},
    {Departure::NotStarted, "not started"},     {Departure::NoResult, "no result"},
    {Departure::WorkloadFailed, "workload failed"},
};

}  // namespace

void DepartureList::Note(Departure kind, const std::string& detail) {
    std::lock_guard<std::mutex> lock(mLock);
    mNotes.push_back({kind, detail});
}

// The swap for an empty list happens under the lock, so a note from another thread lands either in
// this result or in the next one.
std::vector<DepartureNote> DepartureList::Take() {
    std::lock_guard<std::mutex> lock(mLock);
    return std::exchange(mNotes, {});
}

void NoteDeparture(DepartureList* list, Departure kind, const std::string& detail) {
    if (list != nullptr) list->Note(kind, detail);
}

// A kind without a row in the table gets the general word.
const char* DepartureName(Departure kind) {
    for (const DepartureNameRow& row : DEPARTURE_NAMES) {
        if (row.kind == kind) return row.name;
    }
    return "departure";
}
