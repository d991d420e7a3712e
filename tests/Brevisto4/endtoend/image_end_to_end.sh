#!/usr/bin/env bash
# Starts the real program, as a user would, under the virtual X server this
# test runs in, with a temporary HOME and a profile of a returning user, and
# opens a two-page TIFF as its argument. The program reports what its
# workspace shows (--report-open) and quits; the checker reads the report and
# the grab of the image view.
# Usage: image_end_to_end.sh PROGRAM CHECKER
# PROGRAM is Brevisto-e2e, the build of the program with the end-to-end driver.
set -u
PROGRAM="$1"
CHECKER="$2"
source "$(dirname "$0")/e2e_home.sh"
write_returning_profile

TIFF="$WORK/two pages.tif"
"$CHECKER" write-tiff "$TIFF" || { echo "the TIFF fixture could not be written"; exit 1; }

REPORT="$WORK/report.json"
"$PROGRAM" "$TIFF" "--report-open=$REPORT" > "$WORK/program.out" 2>&1 &
pid=$!
await_program "$pid" "$WORK/program.out" || exit 1
if ! "$CHECKER" check "$REPORT" "$TIFF"; then
  cat "$WORK/program.out"; exit 1
fi
exit 0
