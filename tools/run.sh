#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the program and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh native
build/native/ombrix
