#pragma once
// Runs one memory test and adds its result into the record.

#include "record/Baseline.h"

void RunMemTest(int testName, Baseline& results);
