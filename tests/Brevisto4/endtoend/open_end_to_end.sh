#!/usr/bin/env bash
# Starts the real program, as a user would, under the virtual X server this
# test runs in, with a temporary HOME and a profile of a returning user, and
# opens a small MusicXML file of two staves three ways: as the program's
# argument, through File > Open with the file dialog answered, and as an ENF
# file written by the score; then an ENF file whose page image is gone, for
# which the program asks about the missing image; the ENF file again with a
# click on the status bar's measure pane, which opens Go To on "Measure"; the ENF file again with the
# Playback menu's "Metronome Settings..." chosen, which opens that dialog; last a Standard MIDI file
# on which Space is pressed twice (--press-space). Each time the program reports what its workspace
# shows (--report-open) and quits; the checker reads the report and the grab
# of the score view.
# Usage: open_end_to_end.sh PROGRAM CHECKER MUSICXML
# PROGRAM is Brevisto-e2e, the build of the program with the end-to-end driver.
set -u
PROGRAM="$1"
CHECKER="$2"
SOURCE="$3"
source "$(dirname "$0")/e2e_home.sh"
write_profile() {
  write_returning_profile
}

XML="$WORK/two staves.xml"
ENF="$WORK/two staves.enf"
SCANNED="$WORK/scanned.enf"
cp "$SOURCE" "$XML"
"$CHECKER" write-enf "$XML" "$ENF" || { echo "the ENF fixture could not be written"; exit 1; }
"$CHECKER" write-enf "$XML" "$SCANNED" missing-image || { echo "the scanned ENF fixture could not be written"; exit 1; }

status=0
# run NAME DOCUMENT DIALOG ARGS... (DIALOG: the modal dialog expected, or ""): the program ends by itself once it has reported;
# the wait is only bounded so that a hang fails instead of blocking the suite.
run() {
  local name="$1" document="$2" dialog="$3"
  shift 3
  write_profile
  local report="$WORK/$name.json"
  "$PROGRAM" "$@" "--report-open=$report" > "$WORK/$name.out" 2>&1 &
  local pid=$!
  await_program "$pid" "$WORK/$name.out" "$name" || { status=1; return; }
  if ! "$CHECKER" "${CHECK_MODE:-check}" "$report" "$document" ${dialog:+"$dialog"}; then
    echo "$name: failed"; cat "$WORK/$name.out"; status=1
  fi
}

run argument "$XML" "" "$XML"
run file-open "$XML" "" "--answer-open=$XML"
run enf "$ENF" "" "$ENF"
run missing-image "$SCANNED" CImageAssociateNotFoundDlg "$SCANNED"
# A click on the status bar's measure pane opens the Go To dialog on
# "Measure".
run goto-pane "$ENF" CGotoDlg:Measure "$ENF" --click-pane=2
# The Playback menu's metronome entry opens the metronome settings (the dialog
# has no run-time class of its own: it reports as CDialog, told by its title).
run metronome-menu "$ENF" "CDialog@Metronome Settings" "$ENF" "--choose-menu=&Playback/Metronome Settings..."
# One note held for 16 bars at 60 quarters a minute (division 96): it sounds
# far longer than the two presses take.
MIDI="$WORK/held note.mid"
printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60MTrk\x00\x00\x00\x14\x00\xff\x51\x03\x0f\x42\x40\x00\x90\x3c\x64\xb0\x00\x80\x3c\x40\x00\xff\x2f\x00' > "$MIDI"
CHECK_MODE=check-space run space "$MIDI" "" "$MIDI" --press-space
exit $status
