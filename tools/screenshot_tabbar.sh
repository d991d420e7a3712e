#!/bin/sh
# Saves a picture of each workspace tab-bar page into
# <build folder>/screenshots/tabbar-page-<n>.png, drawn under Xvfb when
# xvfb-run is there, else on the offscreen platform.
# Usage: tools/screenshot_tabbar.sh [build folder]   (default: build)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-"$ROOT/build"}
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac

[ -f "$BUILD/CMakeCache.txt" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja
cmake --build "$BUILD" --target test_application_shell

BINARY=$(find "$BUILD/tests" -type f -name test_application_shell -perm -u+x | head -n 1)
[ -n "$BINARY" ] || { echo "test_application_shell not found under $BUILD/tests" >&2; exit 1; }

OUT="$BUILD/screenshots"
mkdir -p "$OUT"
export BV_SCREENSHOT_DIR="$OUT"
if command -v xvfb-run >/dev/null 2>&1; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x900x24" \
        "$BINARY" --gtest_filter='TabBarTest.ScreenshotsOfEachPage'
else
    QT_QPA_PLATFORM=offscreen "$BINARY" --gtest_filter='TabBarTest.ScreenshotsOfEachPage'
fi
ls -1 "$OUT"/tabbar-page-*.png
