#!/usr/bin/env bash
# Builds the bench programs of the native target if needed and runs all four
# with short settings, printing their figures (see any program's --help).
# Options given here are passed to every program after the short settings,
# so they take precedence:
#   tools/bench.sh --repetitions 5
#   tools/bench.sh -d 2 --repetitions 3
# The figures depend on the load of the machine; nothing is checked.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/native
benches=(cpu_test cpu_workloads memory physics)

if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S . -B "$build" >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target "${benches[@]/#/bench_}"

# The short settings of each program, then the caller's options. The memory
# tests left out here (uncached read, write, latency, threaded) take several
# times their duration each: bench_memory runs them all when named or by default.
declare -A short=(
    [cpu_test]="-d 1 integer encryption"
    [cpu_workloads]="-d 1"
    [memory]="-d 1 database read-cached ram"
    [physics]="-d 1"
)
failed=()
for bench in "${benches[@]}"; do
    read -ra settings <<<"${short[$bench]}"
    echo "=== bench_$bench ${settings[*]} $*"
    "$build/bench_$bench" "${settings[@]}" "$@" || failed+=("bench_$bench")
    echo
done
if ((${#failed[@]} > 0)); then
    echo "without a result or refused: ${failed[*]}" >&2
    exit 1
fi
