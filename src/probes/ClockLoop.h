#pragma once
// The loop the effective clock is measured with, written in assembly per
// architecture (src/platform/<arch>/ClockLoop.S): each round is a chain of
// CLOCK_LOOP_ADDS_PER_ROUND additions, each needing the previous one's
// result, so a round takes that many cycles on any processor that adds in
// one cycle. `rounds` must be at least 1.

#include <cstdint>

const int CLOCK_LOOP_ADDS_PER_ROUND = 100;

extern "C" void ombrix_dependent_adds(uint32_t rounds);
