#pragma once
// The comparison as a text table: one column per file headed by a short
// description of its machine, a ratio to the first file beside each later
// figure, and on a terminal a bar for each ratio. Where the spread of the
// runs is shown, a test's ratio is "1.23 [1.20-1.26]" (Hodges-Lehmann ratio
// and its exact interval) when it differs by more than the noise, "≈" when it
// does not, and "1.23 [?]" when the spread is unknown.

#include <string>

#include "compare/Comparison.h"

struct TableStyle {
    bool bars = false;  // a terminal: Unicode bars beside the ratios, and "≈"; otherwise plain ASCII
    int width = 80;     // columns the bars may fill up to
};

std::string ComparisonTable(const Comparison& comparison, const TableStyle& style);

// A figure as the status screen writes it: one decimal below 100, none from
// 100 on, and past any figure a run gives in scientific notation ("1.00e+308");
// "-" for a test without a result, "n/a" for one that is not a number.
std::string FigureText(double figure);
// A count of the machine (cores, MHz, MiB): "?" for a negative one, which no
// machine has.
std::string CountText(long count);
// "0.97"; empty when there is no ratio.
std::string RatioText(double ratio);
// `eighths` eighths of a character cell, in block characters.
std::string BarText(int eighths);

// What a later file's ratio cell says of the spread, shared by the table,
// the report and the service's compare page.
// "[1.20-1.26]" for an interval, `dash` between the bounds ("inf" for an
// unbounded side), with more decimals (up to four) where two would not
// tell the bounds apart: "[1.116-1.124]".
std::string IntervalText(const RatioEstimate& estimate, const char* dash = "-");
// The ratio and its interval, with as many decimals: "1.120 [1.116-1.124]".
std::string EstimateText(const RatioEstimate& estimate, const char* dash = "-");
// `value` with `decimals` decimals; empty when it is not a number.
std::string DecimalText(double value, int decimals);
// The mark of a ratio whose spread is unknown, and the word for it.
extern const char SPREAD_UNKNOWN_MARK[];
extern const char SPREAD_UNKNOWN_TEXT[];

// Whether the comparison shows some ratio with a known spread, some with an
// unknown one, or some from so few runs that no difference could show.
bool AnySpreadKnown(const Comparison& comparison);
bool AnySpreadUnknown(const Comparison& comparison);
bool AnyTooFewRuns(const Comparison& comparison);

// How the ratios are told from the noise ("Hodges-Lehmann ... 95% ..."),
// with the mark of a ratio within the noise.
std::string SpreadLegend(const char* withinNoise);
extern const char WITHIN_NOISE_MARK[];        // "≈"

// The one note on the runs it takes to tell a difference from the noise,
// from the exact test's own limits ("With 3 runs against 3 no difference
// can reach p < 0.05 ... run with -i 5 or more."), after what the mark of an
// unknown spread means where one is shown. Empty when the comparison shows
// no ratio of unknown spread and none from too few runs to show anything.
std::string RunsNote(const Comparison& comparison);

// The text of a later file's ratio where the spread is shown: empty without
// a ratio, "1.23 [?]" when unknown, `withinNoise` within the noise, and
// "1.23 [1.20-1.26]" otherwise (the estimate and its interval).
std::string SpreadRatioText(double ratio, RatioNoise spread, const RatioEstimate& estimate, const char* withinNoise);
