#!/usr/bin/env bash
# Rates of one worker, before and after, interleaved A B A B in one run.
#   A: the bench programs of an earlier build (default /work/before-build)
#   B: the bench programs of this tree's native build (build/native)
# Prints every pair, then per test the medians and the median of B / A.
# Usage: tools/fidelity/rates.sh [-n PAIRS] [-a BUILD_DIR] [-b BUILD_DIR] [TEST ...]
# TEST: integer float prime sort single-thread simd physics read-cached
#       read-uncached write latency threaded database (default: all of these)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
pairs=5
before=/work/before-build
after=$root/build/native
while getopts "n:a:b:" option; do
    case $option in
        n) pairs=$OPTARG ;;
        a) before=$OPTARG ;;
        b) after=$OPTARG ;;
        *) sed -n '2,9p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
tests=("$@")
[ ${#tests[@]} -gt 0 ] || tests=(integer float prime sort single-thread simd physics read-cached read-uncached write
    latency threaded database)

workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
cd "$workdir"  # the workloads append to ./simd_debug.log

# The rate one bench run prints for a test.
rate() {
    local build=$1 test=$2 program args
    case $test in
        read-cached|read-uncached|write|latency|threaded|database|ram)
            program=bench_memory; args=(-d 1 -p 1 -c 1) ;;
        *) program=bench_cpu_workloads; args=(-d 1) ;;
    esac
    "$build/$program" "${args[@]}" "$test" |
        sed -n "s/^BENCH program=[a-z_]* figure=$test unit=.* median=\([^ ]*\) .*/\1/p"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for test in "${tests[@]}"; do
    : >"$workdir/a" ; : >"$workdir/b" ; : >"$workdir/r"
    for ((i = 1; i <= pairs; i++)); do
        a=$(rate "$before" "$test")
        b=$(rate "$after" "$test")
        echo "$a" >>"$workdir/a"
        echo "$b" >>"$workdir/b"
        awk -v a="$a" -v b="$b" 'BEGIN { if (a > 0) print b / a }' >>"$workdir/r"
        printf '%-14s pair %d: before %s, after %s\n' "$test" "$i" "$a" "$b"
    done
    printf '%-14s median before %s, after %s, after/before %s (%d pairs)\n' "$test" \
        "$(median <"$workdir/a")" "$(median <"$workdir/b")" "$(median <"$workdir/r")" "$pairs"
done
