#!/usr/bin/env bash
# Starts the real program, as a new user would, under the virtual X server
# this test runs in, with a temporary HOME and a profile that never chose an
# output device. The FluidSynth devices play through FluidSynth's file
# driver into the test's folder (BREVISTO_TEST_SOUND_FOLDER). First a score
# of two staves is opened and Space pressed: it plays to its end, and
# Soundfont A must have received the score's note-ons and sounded. Then a
# score of four quarter notes (A4, C5, E5, A5 at 60 a minute) is saved with
# "Save as MP3"; `lame --decode` turns the file into 4 s whose strongest
# frequencies are those of the notes.
# Usage: sound_end_to_end.sh PROGRAM CHECKER TWO_STAVES_XML FOUR_QUARTERS_XML
# PROGRAM is Brevisto-e2e, the build of the program with the end-to-end driver.
set -u
PROGRAM="$1"
CHECKER="$2"
TWO="$3"
FOUR="$4"
source "$(dirname "$0")/e2e_home.sh"
# A returning user's language and start-up answers, and no "Midi Devs".
write_profile() {
  write_returning_profile
}

status=0
# run NAME ARGS...: the program ends by itself once it has reported; the
# wait is only bounded so that a hang fails instead of blocking the suite.
run() {
  local name="$1"
  shift
  write_profile
  mkdir -p "$WORK/$name"
  BREVISTO_TEST_SOUND_FOLDER="$WORK/$name" "$PROGRAM" "$@" "--report-open=$WORK/$name.json" \
    > "$WORK/$name.out" 2>&1 &
  await_program $! "$WORK/$name.out" "$name" 180 || { status=1; return 1; }
}

cp "$TWO" "$WORK/two staves.xml"
if run play "$WORK/two staves.xml" --play-to-end; then
  # B4 on the flute's staff, D3 on the cello's, four bars.
  "$CHECKER" check-play "$WORK/play.json" "$WORK/play" 71,50 || { echo "play: failed"; cat "$WORK/play.out"; status=1; }
fi

cp "$FOUR" "$WORK/four quarters.xml"
MP3="$WORK/four quarters.mp3"
if run mp3 "$WORK/four quarters.xml" "--save-mp3=$MP3"; then
  if [ ! -s "$MP3" ]; then
    echo "mp3: no MP3 file was written"; cat "$WORK/mp3.json" "$WORK/mp3.out"; status=1
  elif ! lame --quiet --decode "$MP3" "$WORK/four.wav"; then
    echo "mp3: lame cannot decode the file"; status=1
  else
    "$CHECKER" check-mp3 "$WORK/four.wav" 440,523,659,880 || { echo "mp3: failed"; status=1; }
  fi
fi
exit $status
