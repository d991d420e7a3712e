#!/usr/bin/env bash
# Sets up the machine, builds Brevisto and starts it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
BUILD_DIR="${BV_BUILD_DIR:-build}"
export QT_RCC_SOURCE_DATE_OVERRIDE="${QT_RCC_SOURCE_DATE_OVERRIDE:-1}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DBV_BUILD_TESTS=OFF ${BV_CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" --target Brevisto
exec "$BUILD_DIR/Source/Brevisto4/Brevisto" "$@"
