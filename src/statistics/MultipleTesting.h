#pragma once
// When many differences are tested at once (every step between a model's
// neighbouring kernel versions, for every figure), some p-values fall below
// the level by chance alone. Holm's step-down method adjusts them so that
// the chance of calling even one difference significant where there is
// none stays at most the level, whatever the dependence between the tests
// (the figures of one result are not independent: the Tresk scores are made
// from the tests). It rejects everything Bonferroni's method rejects, and
// sometimes more.

#include <vector>

// The Holm-adjusted p-values, in the order given: sorted ascending,
// p(i) becomes max over j <= i of min(1, (m - j) p(j)) (j from 0, m the
// count). A difference is significant when its adjusted p is below the
// level. A p that is not a number counts as 1.
std::vector<double> HolmAdjusted(const std::vector<double>& pValues);
