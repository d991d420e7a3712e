#!/usr/bin/env bash
# Sets up the machine, builds Brevisto and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
BUILD_DIR="${BV_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja ${BV_CMAKE_ARGS:-}
cmake --build "$BUILD_DIR"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
