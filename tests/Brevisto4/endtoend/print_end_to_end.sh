#!/usr/bin/env bash
# Starts the real program, as a user would, under the virtual X server this
# test runs in, with a temporary HOME and a fresh profile, on an ENF score of
# several pages; File > Print... is chosen from the menu bar and its print
# dialog answered with printing into a PDF file (--answer-print). The checker
# reads the report and counts the PDF's pages against the score's.
# Usage: print_end_to_end.sh PROGRAM CHECKER
# PROGRAM is Brevisto-e2e, the build of the program with the end-to-end driver.
set -u
PROGRAM="$1"
CHECKER="$2"
source "$(dirname "$0")/e2e_home.sh"
write_returning_profile

# Two staves of 120 bars of quarter notes: several pages.
XML="$WORK/long piece.xml"
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<score-partwise version="3.1"><part-list>'
  echo '<score-part id="P1"><part-name>Flute</part-name></score-part>'
  echo '<score-part id="P2"><part-name>Cello</part-name></score-part></part-list>'
  for part in P1 P2; do
    if [ "$part" = P1 ]; then clef='<sign>G</sign><line>2</line>'; step=B; octave=4
    else clef='<sign>F</sign><line>4</line>'; step=D; octave=3; fi
    echo "<part id=\"$part\">"
    for m in $(seq 1 120); do
      echo "<measure number=\"$m\">"
      [ "$m" = 1 ] && echo "<attributes><divisions>1</divisions><key><fifths>0</fifths></key><time><beats>4</beats><beat-type>4</beat-type></time><clef>$clef</clef></attributes>"
      for _ in 1 2 3 4; do
        echo "<note><pitch><step>$step</step><octave>$octave</octave></pitch><duration>1</duration><type>quarter</type></note>"
      done
      echo '</measure>'
    done
    echo '</part>'
  done
  echo '</score-partwise>'
} > "$XML"
ENF="$WORK/long piece.enf"
"$CHECKER" write-enf "$XML" "$ENF" || { echo "the ENF fixture could not be written"; exit 1; }

PDF="$WORK/printed score.pdf"
REPORT="$WORK/print.json"
"$PROGRAM" "$ENF" "--choose-menu=&File/&Print..." "--answer-print=$PDF" "--report-open=$REPORT" \
  > "$WORK/print.out" 2>&1 &
pid=$!
await_program "$pid" "$WORK/print.out" || exit 1
if ! "$CHECKER" check-print "$REPORT" "$ENF" "$PDF"; then
  echo "print: failed"; cat "$WORK/print.out"; cat "$REPORT"; exit 1
fi
exit 0
