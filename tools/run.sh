#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the program and runs the main job:
# all sixteen tests for 3 seconds each, the results table on standard output
# and a results file in the working directory.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh native
build/native/ombrix -r 3 -d 1
