#pragma once
// Running a sequence in rounds (run/RoundPlan.h). A test's figure is the
// mean of its runs that delivered, as with back-to-back runs (-i).

#include <cstdint>
#include <vector>

#include "results/Baseline.h"
#include "run/RoundPlan.h"

struct SequenceSteps;

// The order of round `round` (from 1): the tests shuffled from the seed and
// the round alone, so that a seed repeats every round's order.
std::vector<int> RoundOrder(std::vector<int> tests, uint64_t seed, int round);

// A seed from the system's random source, for a run that names none.
uint64_t FreshRoundSeed();

// The delivered figures of a test against `percent`.
Stability StabilityOf(const std::vector<double>& delivered, double percent);

// Runs `tests` in rounds as the steps' session plans them, then averages
// each test over its runs that delivered and scores every group whose tests
// all ran. The caller has queued nothing: the tests are queued and reset
// here.
void RunRounds(const std::vector<int>& tests, Baseline& b, const SequenceSteps& steps);
