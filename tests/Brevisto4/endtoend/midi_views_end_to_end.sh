#!/usr/bin/env bash
# Starts the real program under the virtual X server this test runs in, with
# a temporary HOME and a profile of a returning user, opens a Standard MIDI
# file of a few notes as the program's argument and runs the document's
# "event list" and "overview" commands, each with the "MIDI Views" dialog
# answered OK (--open-midi-view). Each time the program reports what its
# workspace shows (--report-open) and quits; the checker reads the rows and
# the grab of the MIDI view.
# Usage: midi_views_end_to_end.sh PROGRAM CHECKER
# PROGRAM is Brevisto-e2e, the build of the program with the end-to-end driver.
set -u
PROGRAM="$1"
CHECKER="$2"
source "$(dirname "$0")/e2e_home.sh"
write_profile() {
  write_returning_profile
}

# Format 0, division 96: a tempo, then C-5, E-5 and G-5 a quarter each.
MIDI="$WORK/three notes.mid"
printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60MTrk\x00\x00\x00\x23\x00\xff\x51\x03\x07\xa1\x20\x00\x90\x3c\x64\x60\x80\x3c\x40\x00\x90\x40\x64\x60\x80\x40\x40\x00\x90\x43\x64\x60\x80\x43\x40\x00\xff\x2f\x00' > "$MIDI"

status=0
# run NAME COMMAND VIEW: the program ends by itself once it has reported; the
# wait is only bounded so that a hang fails instead of blocking the suite.
run() {
  local name="$1" command="$2" view="$3"
  write_profile
  local report="$WORK/$name.json"
  "$PROGRAM" "$MIDI" "--open-midi-view=$command" "--report-open=$report" > "$WORK/$name.out" 2>&1 &
  local pid=$!
  await_program "$pid" "$WORK/$name.out" "$name" || { status=1; return; }
  if ! "$CHECKER" check-midi-view "$report" "$MIDI" "$view"; then
    echo "$name: failed"; cat "$report" 2>/dev/null; cat "$WORK/$name.out"; status=1
  fi
}

run event-list 33132 CMidiEventList
run overview 33133 CMidiOverView
exit $status
