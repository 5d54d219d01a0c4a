#!/usr/bin/env python3
"""Expected values for tests/statistics/sample_comparison_test.cpp.

    python3 tests/statistics/expected_cases.py

prints the tables that the test holds. Nothing here shares code with the
program: the exact p-values of the small cases come from trying every choice
of which pooled figures are B's (U counted pair by pair); the 50 against 50
case, too large for that, from every way of splitting each group of equal
figures between A and B, with U from the sum of B's mid-ranks; the interval's
index from the untied distribution of U, enumerated for small samples and
from the Gaussian binomial coefficient [m + n, n] in whole numbers for large
ones. All in exact fractions until printed. When scipy is installed, its
Mann-Whitney p-values are checked against these where they apply (untied
samples; the normal approximation). The test itself needs none of this.
"""

from fractions import Fraction
from itertools import combinations
from math import comb, erfc, exp, log, sqrt
from statistics import median

CONFIDENCE = Fraction(95, 100)
SIGNIFICANCE = Fraction(5, 100)
MAX_EXACT = 50


def cyclic(count, first, levels):
    """The generated samples of the test: first + (i mod levels)."""
    return [first + (i % levels) for i in range(count)]


def twice_u(a, b):
    return sum(2 if y > x else 1 if y == x else 0 for x in a for y in b)


def p_by_every_choice(a, b):
    pooled = a + b
    middle = len(a) * len(b)
    observed = abs(twice_u(a, b) - middle)
    as_far = total = 0
    for chosen in combinations(range(len(pooled)), len(b)):
        picked = set(chosen)
        bb = [pooled[i] for i in chosen]
        aa = [pooled[i] for i in range(len(pooled)) if i not in picked]
        total += 1
        as_far += abs(twice_u(aa, bb) - middle) >= observed
    return Fraction(as_far, total)


def tie_groups(a, b):
    values = sorted(set(a + b))
    pooled = a + b
    return values, [pooled.count(v) for v in values]


def p_by_group_splits(a, b):
    """Every split (c_1..c_G) of B's among the tie groups, C(t_g, c_g) ways each;
    2U = twice B's mid-rank sum - n(n + 1)."""
    values, sizes = tie_groups(a, b)
    m, n = len(a), len(b)
    starts = [1 + sum(sizes[:g]) for g in range(len(sizes))]
    twice_midranks = [2 * s + t - 1 for s, t in zip(starts, sizes)]
    observed_w = sum(twice_midranks[values.index(y)] for y in b)
    observed = abs(observed_w - n * (n + 1) - m * n)
    counts = {}

    def split(g, left, ways, w):
        if g == len(sizes):
            if left == 0:
                counts[w] = counts.get(w, 0) + ways
            return
        if left > sum(sizes[g:]):
            return
        for c in range(0, min(left, sizes[g]) + 1):
            split(g + 1, left - c, ways * comb(sizes[g], c), w + c * twice_midranks[g])

    split(0, n, 1, 0)
    total = sum(counts.values())
    assert total == comb(m + n, n)
    as_far = sum(k for w, k in counts.items() if abs(w - n * (n + 1) - m * n) >= observed)
    return Fraction(as_far, total)


def normal_p(a, b):
    m, n = len(a), len(b)
    big_n = m + n
    _, sizes = tie_groups(a, b)
    variance = m * n / 12 * (big_n + 1 - sum(t**3 - t for t in sizes) / (big_n * (big_n - 1)))
    if variance <= 0:
        return 1.0
    z = max(0.0, abs(twice_u(a, b) / 2 - m * n / 2) - 0.5) / sqrt(variance)
    return min(1.0, erfc(z / sqrt(2)))


def untied_counts_enumerated(m, n):
    counts = [0] * (m * n + 1)
    for chosen in combinations(range(m + n), n):
        counts[sum(chosen) - n * (n - 1) // 2] += 1  # U = rank sum - n(n+1)/2, ranks from 0 here
    return counts


def untied_counts_gaussian(m, n):
    """Coefficients of [m + n, n]_q = prod_{i=1..n} (1 - q^(m+i)) / (1 - q^i)."""
    poly = [1]
    for i in range(1, n + 1):
        grown = poly + [0] * (m + i)
        for k in range(len(grown) - 1, m + i - 1, -1):
            grown[k] -= grown[k - m - i]
        quotient = grown[:]
        for k in range(i, len(quotient)):
            quotient[k] += quotient[k - i]
        poly = quotient[: len(poly) + m]
    assert sum(poly) == comb(m + n, n) and len(poly) == m * n + 1
    return poly


def interval_index(m, n):
    """Largest k <= (mn + 1) / 2 with P(U <= k - 1) <= (1 - confidence) / 2; and that tail."""
    last = (m * n + 1) // 2
    limit = (1 - CONFIDENCE) / 2
    if m <= MAX_EXACT and n <= MAX_EXACT:
        small = comb(m + n, n) <= 200000
        counts = untied_counts_enumerated(m, n) if small else untied_counts_gaussian(m, n)
        total = comb(m + n, n)
        tail = lambda k: Fraction(sum(counts[:k]), total)
    else:
        sigma = sqrt(m * n * (m + n + 1) / 12)
        tail = lambda k: 0.5 * erfc((m * n / 2 - k + 0.5) / sigma / sqrt(2))
    k = 0
    while k + 1 <= last and tail(k + 1) <= limit:
        k += 1
    return k, tail(k)


def compare(a, b):
    m, n = len(a), len(b)
    exact = m <= MAX_EXACT and n <= MAX_EXACT
    if exact:
        p = p_by_every_choice(a, b) if comb(m + n, n) <= 20000 else p_by_group_splits(a, b)
    else:
        p = normal_p(a, b)
    differences = sorted(log(y) - log(x) for x in a for y in b)
    k, tail = interval_index(m, n)
    low, high = (exp(differences[k - 1]), exp(differences[-k])) if k else (0.0, float("inf"))
    return {
        "u": twice_u(a, b) / 2,
        "p": p,
        "exact": exact,
        "median_ratio": median(b) / median(a),
        "ratio": exp(median(differences)),
        "low": low,
        "high": high,
        "coverage": 1 - 2 * tail if k else 1,
        "significant": p < SIGNIFICANCE and (low > 1 or high < 1),
    }


def number(x):
    x = float(x)
    return "INF" if x == float("inf") else repr(x)


def cross_check(a, b, expected):
    try:
        from scipy.stats import mannwhitneyu
    except ImportError:
        return
    untied = len(set(a + b)) == len(a + b)
    if expected["exact"] and not untied:
        return  # scipy's exact distribution is the untied one
    method = "exact" if expected["exact"] else "asymptotic"
    got = mannwhitneyu(b, a, alternative="two-sided", method=method, use_continuity=True)
    assert abs(got.statistic - expected["u"]) < 1e-9, (got, expected)
    assert abs(got.pvalue - float(expected["p"])) < 1e-12 * max(1, got.pvalue), (got, expected)


CASES = [
    ("1 against 1", [5], [6]),
    ("3 against 3 apart: the smallest p is 0.1, no interval at 95%", [100, 101, 102], [110, 111, 112]),
    ("4 against 4 apart, B lower", [100, 102, 101, 103], [95, 96, 97, 98]),
    ("5 against 5, one pair out of order", [10, 11, 12, 13, 15], [14, 16, 17, 18, 19]),
    (
        "7 against 9, overlapping",
        [20.1, 20.5, 19.8, 20.9, 21.3, 20.0, 20.7],
        [20.6, 21.4, 21.0, 22.1, 20.8, 21.7, 21.2, 22.4, 21.9],
    ),
    ("6 against 5, ties within and across", [10, 10, 11, 12, 12, 13], [12, 12, 13, 14, 14]),
    ("identical samples", [5, 6, 7, 8, 9], [5, 6, 7, 8, 9]),
    ("every figure equal", [7, 7, 7, 7], [7, 7, 7, 7]),
    ("50 against 50, seven tied levels: the largest exact", ("Cyclic", 50, 100, 6), ("Cyclic", 50, 101, 6)),
    ("51 against 50: normal approximation", ("Cyclic", 51, 100, 6), ("Cyclic", 50, 101, 6)),
    ("100 against 100 with ties", ("Cyclic", 100, 1000, 23), ("Cyclic", 100, 1004, 29)),
    ("60 against 60, every figure equal", ("Cyclic", 60, 7, 1), ("Cyclic", 60, 7, 1)),
]


def figures(shape):
    return cyclic(*shape[1:]) if isinstance(shape, tuple) else shape


def sample_text(shape):
    if isinstance(shape, tuple):
        return "%s(%d, %d, %d)" % shape
    return "{" + ", ".join(repr(x) for x in shape) + "}"


def print_comparisons():
    print("// what, a, b, U, p, exact, median ratio, ratio, low, high, coverage, significant")
    for what, a_spec, b_spec in CASES:
        a, b = figures(a_spec), figures(b_spec)
        e = compare(a, b)
        cross_check(a, b, e)
        print(
            '{"%s", %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s},'
            % (
                what,
                sample_text(a_spec),
                sample_text(b_spec),
                number(e["u"]),
                number(e["p"]),
                "true" if e["exact"] else "false",
                number(e["median_ratio"]),
                number(e["ratio"]),
                number(e["low"]),
                number(e["high"]),
                number(e["coverage"]),
                "true" if e["significant"] else "false",
            )
        )


def smallest_p_enumerated(m, n):
    """The smallest two-sided p over every outcome of m against n untied figures."""
    counts = untied_counts_enumerated(m, n)
    total = comb(m + n, n)
    middle = m * n
    return min(
        Fraction(sum(c for w, c in enumerate(counts) if abs(2 * w - middle) >= abs(2 * u - middle)), total)
        for u in range(m * n + 1)
    )


def print_smallest():
    print("// m, n, smallest exact two-sided p")
    for m, n in [(3, 3), (4, 4), (5, 5), (3, 5), (2, 2)]:
        p = smallest_p_enumerated(m, n)
        assert p == min(1, Fraction(2, comb(m + n, n)))
        print("{%d, %d, %s}," % (m, n, number(p)))


GROUPS = [
    ("two tests", [(1.10, 1.05, 1.16), (0.95, 0.90, 1.01)]),
    ("one test is its own mean", [(1.3, 1.2, 1.5)]),
    ("an unbounded test leaves the mean unbounded", [(1.2, 1.1, 1.3), (1.0, 0.0, float("inf"))]),
    ("four alike", [(1.02, 0.99, 1.05), (1.03, 1.00, 1.06), (1.01, 0.98, 1.04), (1.04, 1.01, 1.07)]),
]


def print_groups():
    print("// what, tests {ratio, low, high}, mean, low, high")
    for what, tests in GROUPS:
        logs = [log(r) for r, _, _ in tests]
        mean = sum(logs) / len(tests)
        low_side = sqrt(sum((log(r) - log(lo)) ** 2 if lo > 0 else float("inf") for r, lo, _ in tests))
        high_side = sqrt(sum((log(hi) - log(r)) ** 2 for r, _, hi in tests))
        low = exp(mean - low_side / len(tests))
        high = exp(mean + high_side / len(tests))
        listed = ", ".join("{%s, %s, %s}" % tuple(number(x) for x in t) for t in tests)
        print('{"%s", {%s}, %s, %s, %s},' % (what, listed, number(exp(mean)), number(low), number(high)))


if __name__ == "__main__":
    print_comparisons()
    print_smallest()
    print_groups()
