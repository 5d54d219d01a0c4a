#pragma once
// What a registered results file must hold beyond being one: every figure
// a finite number in its range, a real time stamp, machine texts of
// printable characters and sensible length.

#include <string>

#include "results/ResultsFileReader.h"

// Empty when the results are acceptable, else the first problem found,
// naming the results file's key.
std::string ResultsProblem(const StoredResults& results);
