#include "statistics/RankDistribution.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Per number of B's chosen so far, the count of choices for each value of 2U so far.
using CountRows = std::vector<std::vector<double>>;

// C(t, 0) .. C(t, t), by Pascal's rule: exact while they fit a double's mantissa.
std::vector<double> BinomialRow(size_t t) {
    std::vector<double> row(t + 1, 0.0);
    row[0] = 1;
    for (size_t k = 1; k <= t; ++k)
        for (size_t c = k; c > 0; --c) row[c] += row[c - 1];
    return row;
}

// The largest 2U that j B's among the first `seen` figures can have: every B
// above every A.
size_t TwiceUBound(size_t j, size_t seen, size_t width) { return std::min(2 * j * (seen - j), width - 1); }

// The range of B's there can be among the first `seen` figures while the
// rest can still be completed to n B's and m A's.
size_t FewestBs(size_t seen, size_t m) { return seen > m ? seen - m : 0; }
size_t MostBs(size_t seen, size_t n) { return std::min(seen, n); }

// Adds a group of `size` equal figures after `before` figures: a choice with
// j B's so far and c of the group's figures in B beats before - j A's
// outright and ties with size - c, so 2U grows by c * (2 * (before - j) +
// size - c), in C(size, c) ways.
void AddTieGroup(const CountRows& from, CountRows& to, size_t before, size_t size, size_t m, size_t n) {
    size_t seen = before + size;
    size_t width = to[0].size();
    for (size_t j = FewestBs(seen, m); j <= MostBs(seen, n); ++j)
        std::fill_n(to[j].begin(), TwiceUBound(j, seen, width) + 1, 0.0);
    std::vector<double> ways = BinomialRow(size);
    for (size_t j = FewestBs(before, m); j <= MostBs(before, n); ++j) {
        size_t fewest = seen > m + j ? seen - m - j : 0;
        size_t most = std::min(size, n - j);
        size_t last = TwiceUBound(j, before, width);
        for (size_t c = fewest; c <= most; ++c) {
            // Plain pointers: this is the one loop that counts, and the
            // build does not inline the vectors' indexing.
            const double* source = from[j].data();
            double* target = to[j + c].data() + c * (2 * (before - j) + size - c);
            double factor = ways[c];
            for (size_t w = 0; w <= last; ++w) target[w] += factor * source[w];
        }
    }
}

}  // namespace

std::vector<double> TwiceUFrequencies(const std::vector<size_t>& tieGroups, size_t n) {
    size_t total = std::accumulate(tieGroups.begin(), tieGroups.end(), size_t{0});
    size_t m = total - n;
    size_t width = 2 * m * n + 1;
    CountRows from(n + 1, std::vector<double>(width, 0.0));
    CountRows to = from;
    from[0][0] = 1;
    size_t before = 0;
    for (size_t size : tieGroups) {
        AddTieGroup(from, to, before, size, m, n);
        std::swap(from, to);
        before += size;
    }
    return from[n];
}

double UStandardDeviation(const std::vector<size_t>& tieGroups, size_t n) {
    double total = 0;
    double tieSum = 0;
    for (size_t size : tieGroups) {
        double t = double(size);
        total += t;
        tieSum += t * t * t - t;
    }
    if (total < 2) return 0;
    double m = total - double(n);
    double variance = m * double(n) / 12 * (total + 1 - tieSum / (total * (total - 1)));
    return variance > 0 ? std::sqrt(variance) : 0;
}

double NormalUpperTail(double z) { return 0.5 * std::erfc(z / std::sqrt(2.0)); }
