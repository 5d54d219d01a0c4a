#pragma once
// Whether a new result is plausible for its processor model. Anyone with
// the program can sign a results file, so a signature does not make its
// figures true: each result is held, once, when it is stored, against the
// robust centre and spread (on the log scale: the median and the median
// absolute deviation) of its model's plausible results so far (from 50 on,
// taken again each time they have grown by a quarter), figure by figure. One far outside is marked implausible with the
// reason; it stays stored and shown, but out of the model's medians, distribution and history, so a flood of forged
// files neither moves the model's figures nor becomes the yardstick for the next file.
//
// The limits (README, "Implausible results"), from the honest spread of
// generated results:
// - faster than the median by more than PLAUSIBLE_FASTER_SPREADS spreads,
//   and by more than PLAUSIBLE_FASTER_FACTOR at least;
// - slower by more than PLAUSIBLE_SLOWER_SPREADS spreads, and by more than
//   PLAUSIBLE_SLOWER_FACTOR at least: a busy or throttled board is slow for
//   real, so the slower side is wide.
// Nothing is judged until the model has MIN_RESULTS_FOR_PLAUSIBILITY
// plausible results.

#include <cstdint>
#include <string>
#include <vector>

#include "server/storage/ResultRecord.h"
#include "server/storage/SqlConnection.h"

const int64_t MIN_RESULTS_FOR_PLAUSIBILITY = 10;
const double PLAUSIBLE_FASTER_SPREADS = 4;
const double PLAUSIBLE_FASTER_FACTOR = 1.25;
const double PLAUSIBLE_SLOWER_SPREADS = 8;
const double PLAUSIBLE_SLOWER_FACTOR = 3;

// The centre and spread of one figure of a model's plausible results, and
// the verdict on a figure against them: 0 when it lies within the limits,
// otherwise how far beyond them (its distance over the limit's), above 1.
struct FigureScale {
    double centre = 0;  // log of the median
    double spread = 0;  // 1.4826 MAD of the logs
    int64_t count = 0;
};
double BeyondLimits(double figure, const FigureScale& scale, bool lowerIsBetter);

// What a model's new result is held against: its plausible results' count
// and the scales of each figure (per ModelFigures()) as last taken, over
// `count` of them.
struct PlausibilityReference {
    int64_t plausible = 0;
    int64_t count = 0;
    std::vector<FigureScale> scales;
};

// The model's reference, taken again (and kept, in a transaction of its
// own) at every new plausible result below 50 of them, and then when they
// have grown by a quarter since. Read before a registration's writing transaction, so that
// neither the reading and sorting of the model's figures nor the reading of
// the reference holds the database's write lock; one a registration or two
// behind still holds.
bool ReadReference(SqlConnection& connection, const std::string& processorModel, PlausibilityReference& reference,
                   std::string& error);

// Sets record.implausible and its reason against `reference` (nothing is
// judged below MIN_RESULTS_FOR_PLAUSIBILITY plausible results).
void JudgePlausibility(const PlausibilityReference& reference, ResultRecord& record);
