#!/usr/bin/env bash
# Engraves the check page of the note-head and dot nets with Debian's lilypond:
#   tools/nettrain/engrave_note_page.sh OUTPUT_FOLDER
# writes notes.ly and notes.png (300 dpi, staff size 20: a staff space of
# 300 / 72 x 5 pixels). Solid heads are drawn dark red, hollow heads dark
# green and augmentation dots dark blue, so the checker finds their boxes by
# colour; everything else is black.
set -euo pipefail
out="${1:?usage: engrave_note_page.sh OUTPUT_FOLDER}"
mkdir -p "$out"
cat > "$out/notes.ly" <<'LY'
\version "2.24.0"
#(set-global-staff-size 20)
\paper { indent = 0 print-page-number = ##f tagline = ##f #(set-paper-size "a4") }
\header { tagline = ##f }
\layout { \context { \Score \remove "Bar_number_engraver" } }
\relative c' {
  \override NoteHead.color = #(lambda (grob)
    (if (< (ly:grob-property grob 'duration-log) 2) (rgb-color 0 0.35 0) (rgb-color 0.45 0 0)))
  \override Dots.color = #(rgb-color 0 0 0.6)
  \clef treble \time 4/4
  c4. d8 e2 | f2. g4 | a8. b16 c4 d2 | e4. f8 g2. a4 |
  b,4.. c16 d2 | e8 f g a b4. c8 | d2. c4 | b4. a8 g2 |
  f4 e8. d16 c2 | d2. e4 | g,4. a8 b4 c | d2.. e8 |
  a'4. g8 f2 | e2. d4 | c8. b16 a4 g2 | f4. e8 d2. c4 |
  \clef bass c,,4. d8 e2 | f2. g4 | a8. b16 c4 d2 | e4. f8 g2. a4 |
  b4.. a16 g2 | f8 e d c b4. a8 | g2. a4 | b4. c8 d2 |
  e4 f8. g16 a2 | g2. f4 | e4. d8 c4 b | a2.. g8 |
}
LY
(cd "$out" && lilypond -dresolution=300 --png -o notes notes.ly > lilypond.log 2>&1)
test -s "$out/notes.png"
