#pragma once
// The figures of a result that its processor model's pages sum up: both
// Tresk scores, then the sixteen results, in this order everywhere (the
// plausibility of a new result, the history per kernel version).

#include <string>
#include <vector>

#include "results/ResultsFileReader.h"

struct ModelFigure {
    const char* name;              // "CPU Tresk", "Integer Math"
    std::string column;            // of "results"
    const char* key;               // in JSON: "cpuTresk", "memTresk" or the results file's key
    int test;                      // the test's number; -1 for a Tresk score
    double StoredResults::*score;  // where a Tresk score is kept; nullptr for a test
    bool lowerIsBetter;            // Memory Latency
    double displayDivisor;         // stored figure / divisor = the figure shown
    const char* unit;              // "" for a score
    // Whether a new result is held against the model's others on this
    // figure. Available RAM is not: it is the size of the board's memory,
    // and boards of one processor model come with 1 to 8 GB.
    bool judged;
};

const std::vector<ModelFigure>& ModelFigures();

// The stored figure of `record` (as the results file has it).
double FigureOf(const StoredResults& results, const ModelFigure& figure);

// "cpu_tresk, mem_tresk, cpu_integer_math, ...": the figures' columns for a
// SELECT, in order.
const std::string& ModelFigureColumns();
