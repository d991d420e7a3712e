#!/usr/bin/env bash
# Builds Brevisto with AddressSanitizer and UndefinedBehaviorSanitizer (in
# build-asan unless BV_BUILD_DIR says otherwise) and runs every test there.
# A sanitizer report fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
export BV_BUILD_DIR="${BV_BUILD_DIR:-build-asan}"
export BV_CMAKE_ARGS="-DBV_ASAN=ON ${BV_CMAKE_ARGS:-}"
# Also for the tests that run the program itself rather than a test binary.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
exec bash tools/test.sh
