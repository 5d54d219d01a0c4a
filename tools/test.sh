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

# --- Debian packages -------------------------------------------------------
# The three packages from the build directories above, checked by lintian
# (errors fail the run; warnings are shown), then the amd64 one installed and
# run from the system's path in a scratch directory, and removed again.
echo "=== packages ==="
packaging_started=$SECONDS
tools/package.sh
lintian --fail-on error build/packages/ombrix_*.deb
dpkg -i build/packages/ombrix_*_amd64.deb
scratch=$(mktemp -d)
(cd "$scratch" && /usr/bin/ombrix --version && /usr/bin/ombrix --test integer -d 1)
rm -rf "$scratch"
dpkg -r ombrix
echo "packages: $((SECONDS - packaging_started)) s"
