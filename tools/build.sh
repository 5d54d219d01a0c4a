#!/usr/bin/env bash
# Configures and builds one target: native (default), armhf or arm64.
# Usage: tools/build.sh [native|armhf|arm64] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-native}
shift || true
args=()
case "$target" in
    native) ;;
    armhf|arm64) args+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-$target.cmake") ;;
    *) echo "unknown target '$target' (native, armhf or arm64)" >&2; exit 2 ;;
esac
cmake -S . -B "build/$target" "${args[@]}" "$@" >/dev/null
cmake --build "build/$target" -j"$(nproc)"
