#!/usr/bin/env bash
# Starts the real program, as a user would, under the virtual X server this
# test runs in, with a temporary HOME and a profile of a returning user, and
# opens a drawn page of music as its argument; then Begin Recognition runs,
# its dialog is answered with the page and "Begin Recognition", and the
# program reports what its workspace shows (--report-open) and quits. A
# second run recognises a page of notes and presses Space on the score it
# made.
# Usage: recognition_end_to_end.sh PROGRAM CHECKER
# PROGRAM is Brevisto-e2e, the build of the program with the end-to-end driver.
set -u
PROGRAM="$1"
CHECKER="$2"
source "$(dirname "$0")/e2e_home.sh"
export BV_NOT_IMPLEMENTED=ignore

# Runs the program on a page as its argument with Begin Recognition and
# the further switches given; the report is $WORK/NAME.json.
run() {
  local name="$1" tiff="$2"
  shift 2
  write_returning_profile
  mkdir -p "$WORK/$name"
  BREVISTO_TEST_SOUND_FOLDER="$WORK/$name" "$PROGRAM" "$tiff" "--report-open=$WORK/$name.json" \
    "--begin-recognition=$tiff" "$@" > "$WORK/$name.out" 2>&1 &
  await_program $! "$WORK/$name.out" "$name" 240
}

status=0
TIFF="$WORK/piano page.tif"
"$CHECKER" write-tiff "$TIFF" || { echo "the TIFF fixture could not be written"; exit 1; }
if run piano "$TIFF"; then
  "$CHECKER" check "$WORK/piano.json" || { cat "$WORK/piano.out"; status=1; }
else
  status=1
fi

# The page of stemmed quarter notes, recognised; the sequence Space plays
# holds E4, F4, F5, E4.
STEMS="$WORK/stems page.tif"
"$CHECKER" write-tiff "$STEMS" stems || { echo "the TIFF fixture could not be written"; exit 1; }
if run stems "$STEMS" --play-to-end; then
  "$CHECKER" check-notes "$WORK/stems.json" 64,65,77,64 || { cat "$WORK/stems.out"; status=1; }
else
  status=1
fi
exit $status
