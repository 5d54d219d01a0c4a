#pragma once
// What a test run reports to besides the figure it adds to the record: the
// watcher that takes the coordinator's sleep through the timed span (the
// evidence recorder), and the list its departures are noted in. The run
// session owns both and hands them, through the sequence steps, to the
// runner of every run, which passes them on to its coordinated runs and to
// the workloads that note departures. An empty context watches nothing and
// drops the departures.

#include "evidence/Departures.h"

class RunWatcher;

struct RunContext {
    RunWatcher* watcher = nullptr;        // nullptr: the coordinator sleeps through the span
    DepartureList* departures = nullptr;  // nullptr: departures are dropped
};
