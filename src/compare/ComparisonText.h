#pragma once
// The comparison as a text table: one column per file headed by a short
// description of its machine, a ratio to the first file beside each later
// figure, and on a terminal a bar for each ratio.

#include <string>

#include "compare/Comparison.h"

struct TableStyle {
    bool bars = false;  // Unicode bars beside the ratios (terminals only)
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
