#pragma once
// What a test run reports to besides the figure it adds to the record: the
// watcher that takes the coordinator's sleep through the timed span (the
// evidence recorder), and the list its departures are noted in. The
// console's run session owns both and passes them, through the sequence
// steps, to the runner of every run; the runner makes them current for the
// length of the run, so coordinated runs and departures noted deep inside a
// workload reach them.

#include "workers/Departures.h"

class RunWatcher;

struct RunContext {
    RunWatcher* watcher = nullptr;        // nullptr: the coordinator sleeps through the span
    DepartureList* departures = nullptr;  // nullptr: departures are dropped
};

// Makes `context` the current one until it goes out of scope, then puts
// back the one before.
class CurrentRun {
public:
    explicit CurrentRun(const RunContext& context);
    ~CurrentRun();
    CurrentRun(const CurrentRun&) = delete;
    CurrentRun& operator=(const CurrentRun&) = delete;

private:
    RunContext mPrevious;
};

// The context of the run in progress; an empty one outside a run.
const RunContext& CurrentRunContext();
