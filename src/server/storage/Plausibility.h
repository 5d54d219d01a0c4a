#pragma once
// Whether a new result is plausible for its processor model. Anyone with
// the program can sign a results file, so a signature does not make its
// figures true: each result is held, once, when it is stored, against the
// robust centre and spread (on the log scale: the median and the median
// absolute deviation) of its model's plausible results so far, figure by
// figure. One far outside is marked implausible with the reason; it stays
// stored and shown, but out of the model's medians, distribution and
// history, so a flood of forged files neither moves the model's figures
// nor becomes the yardstick for the next file.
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

#include "server/storage/ResultRecord.h"
#include "server/storage/SqlConnection.h"

const int64_t MIN_RESULTS_FOR_PLAUSIBILITY = 10;
const double PLAUSIBLE_FASTER_SPREADS = 4;
const double PLAUSIBLE_FASTER_FACTOR = 1.25;
const double PLAUSIBLE_SLOWER_SPREADS = 8;
const double PLAUSIBLE_SLOWER_FACTOR = 3;

// Sets record.implausible and its reason against the model's plausible
// results, inside the caller's writing transaction (so that the model's
// reference, taken again here when the model has grown, and the counts the
// result is then added to are one snapshot).
bool JudgePlausibility(SqlConnection& connection, ResultRecord& record, std::string& error);

// The centre and spread of one figure of a model's plausible results, and
// the verdict on a figure against them: 0 when it lies within the limits,
// otherwise how far beyond them (its distance over the limit's), above 1.
struct FigureScale {
    double centre = 0;  // log of the median
    double spread = 0;  // 1.4826 MAD of the logs
    int64_t count = 0;
};
double BeyondLimits(double figure, const FigureScale& scale, bool lowerIsBetter);
