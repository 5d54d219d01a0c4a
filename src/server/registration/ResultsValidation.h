#pragma once
// What a registered results file must hold beyond being one: every figure
// a finite number in its range, a time stamp of a day that exists, machine
// texts of UTF-8 without characters a page or terminal would act on
// (common/TextCheck), at most 256 characters long.

#include <cstddef>
#include <string>

#include "results/ResultsFileReader.h"

// Empty when the results are acceptable, else the first problem found,
// naming the results file's key.
std::string ResultsProblem(const StoredResults& results);

// Why a text from an uploaded file may not be stored ("" when it may): not
// UTF-8, holding a character a page or terminal would act on, or longer
// than `longest` characters; the reason names `key`.
std::string TextProblem(const char* key, const std::string& text, size_t longest);
