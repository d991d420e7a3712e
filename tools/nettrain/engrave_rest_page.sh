#!/usr/bin/env bash
# Engraves the check page of the rests net with Debian's lilypond:
#   tools/nettrain/engrave_rest_page.sh OUTPUT_FOLDER
# writes rests.ly and rests.png (300 dpi, staff size 20: a staff space of
# 300 / 72 x 5 pixels). Each rest value has its colour, so the checker finds
# the rests' boxes and values by colour: whole and half rests dark red,
# quarter rests dark blue, eighth rests purple, sixteenth rests teal,
# thirty-second rests olive; note heads dark green; everything else black.
set -euo pipefail
out="${1:?usage: engrave_rest_page.sh OUTPUT_FOLDER}"
mkdir -p "$out"
cat > "$out/rests.ly" <<'LY'
\version "2.24.0"
#(set-global-staff-size 20)
\paper { indent = 0 print-page-number = ##f tagline = ##f #(set-paper-size "a4") }
\header { tagline = ##f }
\layout { \context { \Score \remove "Bar_number_engraver" } }
music = {
  \override Rest.color = #(lambda (grob)
    (case (ly:grob-property grob 'duration-log)
      ((0 1) (rgb-color 0.6 0 0))
      ((2) (rgb-color 0 0 0.6))
      ((3) (rgb-color 0.6 0 0.6))
      ((4) (rgb-color 0 0.5 0.5))
      (else (rgb-color 0.5 0.5 0))))
  \override NoteHead.color = #(rgb-color 0 0.45 0)
  c''4 r4 d''8 r8 e''4 | r2 f''4 r4 | g''16 r16 a''8 r8 b''8 c'''4 r4 | r1 |
  d''32 r32 e''16 r8 f''4 r4 r8 g''8 | r4 a'4 r2 | b'8 r8 r4 c''2 |
  r16 d''16 r8 e''4 r4 f''4 | r32 g'32 r16 a'8 r2 b'4 | r2. e'4 | f'8 r8 r2. |
}
\score {
  {
    \clef treble \time 4/4 \music
    \clef bass \transpose c c,, \music
    \clef alto \transpose c c, \music
  }
}
LY
(cd "$out" && lilypond -dresolution=300 --png -o rests rests.ly > lilypond.log 2>&1)
test -s "$out/rests.png"
