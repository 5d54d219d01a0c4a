#!/usr/bin/env bash
# Builds the Debian packages into build/packages/: one per architecture named
# (amd64, armhf, arm64), all three when none is. An existing build directory
# build/<target> is reused (and brought up to date); a missing one is built.
# Usage: tools/package.sh [amd64|armhf|arm64]...
set -euo pipefail
cd "$(dirname "$0")/.."

build_target() {
    case "$1" in
        amd64) echo native ;;
        armhf|arm64) echo "$1" ;;
        *) echo "unknown architecture '$1' (amd64, armhf or arm64)" >&2; return 2 ;;
    esac
}

architectures=("$@")
((${#architectures[@]})) || architectures=(amd64 armhf arm64)
for arch in "${architectures[@]}"; do build_target "$arch" >/dev/null || exit 2; done

mkdir -p build/packages
for arch in "${architectures[@]}"; do
    target=$(build_target "$arch")
    if [[ -f "build/$target/CMakeCache.txt" ]]; then
        cmake --build "build/$target" -j"$(nproc)"
    else
        tools/build.sh "$target"
    fi
    # CPack's own working files stay in the build directory; only the
    # package is copied out.
    staging="build/$target/packaging"
    rm -rf "$staging"
    # cpack reports its errors on standard output, among its progress: shown
    # only when it fails.
    if ! log=$(cpack -G DEB --config "build/$target/CPackConfig.cmake" -B "$staging" 2>&1); then
        echo "$log" >&2
        echo "packaging for $arch failed" >&2
        exit 1
    fi
    packages=("$staging"/*.deb)
    [[ ${#packages[@]} -eq 1 && -f "${packages[0]}" ]] || { echo "no package made for $arch" >&2; exit 1; }
    rm -f build/packages/ombrix_*_"$arch".deb
    cp "${packages[0]}" build/packages/
    echo "build/packages/$(basename "${packages[0]}")"
done
