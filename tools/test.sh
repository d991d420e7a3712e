#!/usr/bin/env bash
# Sets up the machine, builds Brevisto and runs every test. BV_JOBS: build
# jobs and tests run at once (nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
BUILD_DIR="${BV_BUILD_DIR:-build}"
JOBS="${BV_JOBS:-$(nproc)}"
# Compiled resources carry no file dates, so a fresh clone's resource objects
# come from the compiler cache too (the ccache settings are in CMakeLists.txt).
export QT_RCC_SOURCE_DATE_OVERRIDE="${QT_RCC_SOURCE_DATE_OVERRIDE:-1}"
cmake -S . -B "$BUILD_DIR" -G Ninja ${BV_CMAKE_ARGS:-}
# This build's own cache hits, apart from any other build on the machine.
export CCACHE_STATSLOG="$(cd "$BUILD_DIR" && pwd)/ccache-stats.log"
rm -f "$CCACHE_STATSLOG"
cmake --build "$BUILD_DIR" -j "$JOBS"
if command -v ccache >/dev/null && [ -f "$CCACHE_STATSLOG" ]; then
  ccache --show-log-stats | sed -n '/^Cacheable/,/^  Misses/p' || true
fi
export QT_QPA_PLATFORM=offscreen
# A test that hangs is stopped after 3 minutes and fails the run.
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 180
