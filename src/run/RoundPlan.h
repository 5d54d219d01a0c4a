#pragma once
// How a sequence's tests are run over time: once each, back to back as
// many times as the record says (-i), or in rounds, each round every test
// once in an order of its own, so that each test's runs are spread over the
// whole time the sequence takes and a slow phase of the machine falls on
// every test alike, instead of on the runs of one (run/Rounds.h). The
// stopping rule adds rounds while a test's runs do not yet pin its median
// down, within a time budget.

#include <cstdint>
#include <functional>
#include <optional>

#include "common/Common.h"

struct RoundPlan {
    int rounds = 1;  // 1: no rounds (each test's runs back to back, as -i says)
    uint64_t seed = 0;
    // --until-stable: rounds go on while a test's 95% interval for its
    // median reaches farther than this many percent from it.
    std::optional<double> stablePercent;
    // The stopping rule's time budget; 0 until the sequence resolves it to
    // DEFAULT_BUDGET_PASSES of its nominal time.
    double budgetSeconds = 0;
    // Seconds since the sequence began; the steady clock unless a test
    // stands in for it.
    std::function<double()> secondsSinceStart;

    bool UsesRounds() const { return rounds > 1 || stablePercent.has_value(); }
    // Rounds at most: the plan's, or for the stopping rule as many as a
    // test may have runs.
    int MostRounds() const { return stablePercent ? MAX_TEST_ITERATIONS : (rounds > 1 ? rounds : 1); }
};

// The stopping rule never judges fewer runs than this: below it no
// distribution-free 95% interval for the median exists.
const int FEWEST_RUNS_TO_JUDGE = 6;
// Without --budget the stopping rule may take the time of this many plain
// passes of the sequence: six rounds are the fewest it can judge, and from
// nine runs its interval leaves out the highest and the lowest run.
const int DEFAULT_BUDGET_PASSES = 10;
// --until-stable without a value.
const double DEFAULT_STABLE_PERCENT = 2.0;

// How a test stands against the stopping rule.
struct Stability {
    bool reached = false;
    std::optional<double> reachPercent;  // the median interval's reach; none below FEWEST_RUNS_TO_JUDGE
    int runs = 0;
};
