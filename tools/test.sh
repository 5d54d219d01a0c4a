#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and passes every test: native first, then
# the armhf and arm64 builds under qemu-user.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --cross
for target in native armhf arm64; do
    echo "=== $target ==="
    tools/build.sh "$target"
    (cd "build/$target" && ctest --output-on-failure -j"$(nproc)")
done
