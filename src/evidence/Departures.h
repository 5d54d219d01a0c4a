#pragma once
// Departures from a test's nominal work, noted where they happen (the memory
// fit check, a buffer fallback, the coordinator, a workload's failure that a
// worker reported) into the list of the test
// run in progress, which the runner is handed: what the run measured was
// less than, or other than, what the test describes, or nothing at all. The
// run session owns the list and takes it after each run.

#include <mutex>
#include <string>
#include <vector>

enum class Departure {
    FewerWorkers,   // fewer workers ran than the test asked for
    SmallerBuffer,  // a buffer smaller than the test's own was used
    WorkerLost,     // a worker ended without a result
    TimedOut,       // the workers did not finish within the time limit
    NotStarted,     // the workers could not be started
    NoResult,       // the run could not measure anything (the reason says why)
    WorkloadFailed, // a worker's workload reported a failure (part of its work measured nothing)
};

struct DepartureNote {
    Departure kind;
    std::string detail;  // one line for a person: what happened and why
};

// The departures of one test run, in the order noted. Threads of the
// threaded memory test note their fallbacks at the same time.
class DepartureList {
public:
    void Note(Departure kind, const std::string& detail);
    // The notes so far, leaving the list empty.
    std::vector<DepartureNote> Take();

private:
    std::mutex mLock;
    std::vector<DepartureNote> mNotes;
};

// Notes a departure into `list`; nullptr (a run nobody watches) drops it.
// Called in the coordinating process only: a worker process's notes would
// be lost with it.
void NoteDeparture(DepartureList* list, Departure kind, const std::string& detail);

// The word a departure is shown with ("fewer workers", "timed out", ...).
const char* DepartureName(Departure kind);
