#pragma once
// The distribution of the Mann-Whitney statistic when both samples come from
// one population: exactly, over every way of choosing which n of the pooled
// figures belong to B (the figures kept, so ties stay as they were seen), and
// its normal approximation. U is handled doubled, so that with ties it stays
// a whole number.

#include <cstddef>
#include <vector>

// How many of the C(N, n) choices give each value of 2U (the index, 0 to
// 2 * m * n). `tieGroups` are the sizes of the groups of equal pooled
// figures from the lowest figure up (all 1 without ties), N their sum, and
// m = N - n. Counted by adding the groups one at a time, each split between
// A and B in every possible way: at most about N^4 / 12 steps.
std::vector<double> TwiceUFrequencies(const std::vector<size_t>& tieGroups, size_t n);

// The standard deviation of U for m against n figures with these tie groups
// (the variance mn/12 * (N + 1 - sum(t^3 - t) / (N(N - 1)))); 0 when every
// figure is equal.
double UStandardDeviation(const std::vector<size_t>& tieGroups, size_t n);

// P(Z >= z) for a standard normal Z.
double NormalUpperTail(double z);
