#pragma once
// Departures from a test's nominal work, noted where they happen (the memory
// fit check, a buffer fallback, the coordinator) and taken by the console
// after each test run: what the run measured was less than, or other than,
// what the test describes, or nothing at all.

#include <string>
#include <vector>

enum class Departure {
    FewerWorkers,   // fewer workers ran than the test asked for
    SmallerBuffer,  // a buffer smaller than the test's own was used
    WorkerLost,     // a worker ended without a result
    TimedOut,       // the workers did not finish within the time limit
    NotStarted,     // the workers could not be started
    NoResult,       // the run could not measure anything (the reason says why)
};

struct DepartureNote {
    Departure kind;
    std::string detail;  // one line for a person: what happened and why
};

// Notes a departure of the test run in progress. Called in the coordinating
// process only (never inside a worker process: its notes would be lost).
void NoteDeparture(Departure kind, const std::string& detail);

// The departures noted since the last call, in the order noted.
std::vector<DepartureNote> TakeDepartures();

// The word a departure is shown with ("fewer workers", "timed out", ...).
const char* DepartureName(Departure kind);
