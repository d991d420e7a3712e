#!/usr/bin/env bash
# Starts the real program, as a user would, under the virtual X server this
# test runs in, with a temporary HOME and a profile of a returning user, on an
# ENF score laid out as recognised (pages wider than high, orientation not
# set). Format Score runs on its view and the user answers "Fit to page"
# (--fit-to-page); the program reports the layout before, after and after one
# Undo, and quits; the checker reads the report.
# Usage: fit_end_to_end.sh PROGRAM CHECKER MUSICXML
# PROGRAM is Brevisto-e2e, the build of the program with the end-to-end driver.
set -u
PROGRAM="$1"
CHECKER="$2"
SOURCE="$3"
source "$(dirname "$0")/e2e_home.sh"
write_returning_profile

XML="$WORK/two staves.xml"
ENF="$WORK/recognised.enf"
cp "$SOURCE" "$XML"
"$CHECKER" write-enf "$XML" "$ENF" recognised || { echo "the recognised ENF fixture could not be written"; exit 1; }

REPORT="$WORK/fit.json"
"$PROGRAM" "$ENF" --fit-to-page "--report-open=$REPORT" > "$WORK/fit.out" 2>&1 &
pid=$!
await_program "$pid" "$WORK/fit.out" || exit 1
if ! "$CHECKER" check-fit "$REPORT" "$ENF"; then
  echo "fit to page: failed"; cat "$WORK/fit.out"; cat "$REPORT"; exit 1
fi
exit 0
