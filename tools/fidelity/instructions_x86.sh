#!/usr/bin/env bash
# Instructions executed per counted operation in a workload's timed loop,
# before and after, counted by callgrind: collection is switched on inside
# the function holding the loop (or the pass) and off inside calls that run
# after the timed loop, and the total is divided by the operations the
# workload logged.
# Usage: tools/fidelity/instructions_x86.sh [-a BUILD_DIR] [-b BUILD_DIR] [TEST ...]
# TEST: float integer prime sort (default: all four)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
before=/work/before-build
after=$root/build/native
while getopts "a:b:" option; do
    case $option in
        a) before=$OPTARG ;;
        b) after=$OPTARG ;;
        *) sed -n '2,8p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
tests=("$@")
[ ${#tests[@]} -gt 0 ] || tests=(float integer prime sort)

workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
cd "$workdir"

# test | functions collected before | functions collected after | log field counted | unit of a count
table() {
    case $1 in
        # Both builds keep each loop in a function of its own.
        float) echo "RunFloatMathLoop*|RunFloatMathLoop*|Operations = |operation" ;;
        integer) echo "RunIntegerMathLoop*|RunIntegerMathLoop*|Operations = |operation" ;;
        # The pass alone: the prime count after the loop is switched off again.
        prime) echo "RunSieveOfAtkinLoop* std::count<*|RunSieveOfAtkinLoop* std::count<*|Loops = |pass" ;;
        sort) echo "RunSortLoop*|RunSortLoop*|Loops = |pass" ;;
        *) echo "unknown test $1" >&2; exit 2 ;;
    esac
}

# Instructions per count for one build.
per_count() {
    local build=$1 functions=$2 field=$3 toggles=()
    for f in $functions; do toggles+=(--toggle-collect="$f"); done
    rm -f simd_debug.log cg.out
    valgrind --tool=callgrind --callgrind-out-file=cg.out "${toggles[@]}" "$build/bench_cpu_workloads" -d 1 "$test" \
        >/dev/null 2>&1
    local ir count
    ir=$(sed -n 's/^totals: *//p' cg.out)
    count=$(grep -o "${field}[0-9]*" simd_debug.log | tail -1 | grep -o '[0-9]*$')
    awk -v ir="$ir" -v n="$count" 'BEGIN { printf "%.2f (%d instructions / %d)", ir / n, ir, n }'
}

for test in "${tests[@]}"; do
    IFS='|' read -r fbefore fafter field unit <<<"$(table "$test")"
    printf '%-8s instructions per %s: before %s, after %s\n' "$test" "$unit" \
        "$(per_count "$before" "$fbefore" "$field")" "$(per_count "$after" "$fafter" "$field")"
done
