#include "evidence/Departures.h"

#include <mutex>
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
};

// Threads of the threaded memory test note their fallbacks at the same time.
std::mutex& NotesLock() {
    static std::mutex lock;
    return lock;
}

std::vector<DepartureNote>& Notes() {
    static std::vector<DepartureNote> notes;
    return notes;
}

}  // namespace

void NoteDeparture(Departure kind, const std::string& detail) {
    std::lock_guard<std::mutex> lock(NotesLock());
    Notes().push_back({kind, detail});
}

std::vector<DepartureNote> TakeDepartures() {
    std::lock_guard<std::mutex> lock(NotesLock());
    return std::exchange(Notes(), {});
}

const char* DepartureName(Departure kind) {
    for (const DepartureNameRow& row : DEPARTURE_NAMES) {
        if (row.kind == kind) return row.name;
    }
    return "departure";
}
