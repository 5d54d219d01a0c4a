#!/usr/bin/env bash
# Installs everything the build, the program and the tests need on Debian 12.
# Usage: tools/install-deps.sh [--cross]   (as root; safe to run again)
set -euo pipefail

native=(cmake make g++ pkgconf libbullet-dev libcrypto++-dev libsqlite3-dev libyaml-cpp-dev
        libcurl4-openssl-dev libncurses-dev nlohmann-json3-dev libgtest-dev util-linux procps
        tmux python3 python3-pyftpdlib openssl ca-certificates
        dpkg-dev file lintian man-db groff-base libjs-chart.js chromium
        libboost-dev libcpp-httplib-dev libssl-dev libpqxx-dev postgresql nginx)
# nlohmann-json3-dev is header-only and Multi-Arch: foreign: the native
# package serves the cross builds too, so it has no :armhf/:arm64 entry.
# The results service (native only) serves HTTP with Boost.Asio and
# Boost.Beast (header-only) and OpenSSL, and stores through libpqxx; its
# tests and benches ask it with cpp-httplib's client, start their own
# PostgreSQL server from Debian's package, and put nginx in front of two
# servers as the README's reverse proxy.
# libjs-chart.js (read by --report when it writes a page) is
# architecture-independent as well; chromium renders the report in the
# browser test.
# yaml-cpp's -dev package is not multi-arch: cross builds take only the runtime
# library and use the native headers.
cross_libs=(libbullet-dev libcrypto++-dev libsqlite3-dev libcurl4-openssl-dev libncurses-dev libgtest-dev)

want=("${native[@]}")
if [[ "${1:-}" == "--cross" ]]; then
    for arch in armhf arm64; do
        dpkg --print-foreign-architectures | grep -qx "$arch" || dpkg --add-architecture "$arch"
        want+=(pkgconf:"$arch" libyaml-cpp0.7:"$arch")
        for lib in "${cross_libs[@]}"; do want+=("$lib:$arch"); done
    done
    want+=(crossbuild-essential-armhf crossbuild-essential-arm64 qemu-user)
fi

missing=()
for pkg in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if ((${#missing[@]})); then
    # The :armhf/:arm64 libraries must match the native versions exactly,
    # so the package lists are refreshed first.
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
