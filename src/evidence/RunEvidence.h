#pragma once
// What the parent process saw of one test run: the others' load and steal
// over the timed span, each worker's share of a processor, the clock, the
// heat, and the departures from the nominal work. A probe the machine does
// not have leaves its part empty; evidence that should be there and could
// not be read is listed with its reason.

#include <optional>
#include <string>
#include <vector>

#include "workers/Departures.h"

struct WorkerShare {
    int worker;
    double percent;  // processor time during the span / the span's wall time
};

struct ClockEvidence {
    std::optional<double> advertisedMaxMHz;
    std::string frequencySource;  // "scaling_cur_freq", "cpuinfo" or "" (none)
    std::optional<double> minimumMHz;
    std::optional<double> meanMHz;
    std::optional<double> secondsBelowTop;  // time_in_state growth below the top frequency
    std::string governor;
    std::optional<double> effectiveBeforeMHz;
    std::optional<double> effectiveAfterMHz;
};

struct ThermalEvidence {
    std::string zone;
    std::string type;
    double startCelsius;
    double maximumCelsius;
    double endCelsius;
    std::optional<double> tripCelsius;
};

struct RunEvidence {
    int test = 0;
    int iteration = 1;
    double value = 0;         // what the run added to the test's result
    double spanSeconds = 0;   // the timed span the figures below cover
    bool workerSpan = false;  // the span is the workers' (else the whole run's)
    int samples = 0;          // clock and heat readings taken during the span
    std::optional<double> otherLoadPercent;
    std::optional<double> stealPercent;
    std::vector<WorkerShare> workerShares;
    // What a worker can get when the run has more workers than processors.
    double fairSharePercent = 100;
    ClockEvidence clock;
    std::vector<ThermalEvidence> thermal;
    std::vector<DepartureNote> departures;
    // "others' load could not be read: Too many open files": the load and
    // share readings that are missing, each with its reason.
    std::vector<std::string> unreadable;

    std::optional<double> LowestWorkerShare() const;
};
