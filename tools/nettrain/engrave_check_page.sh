#!/usr/bin/env bash
# Engraves the MusicalSymbolsNet's check page with Debian's lilypond:
#   tools/nettrain/engrave_check_page.sh OUTPUT_FOLDER
# writes check.ly, check.png (300 dpi) and check-codes.txt, the symbol codes
# of the page's glyphs row by row, left to right (one row per line).
set -euo pipefail
out="${1:?usage: engrave_check_page.sh OUTPUT_FOLDER}"
mkdir -p "$out"
# glyph name and its code: sharp 120, flat 121, natural 122, double flat 123,
# double sharp 124, whole and half rest 112 (rest block), quarter to 32nd rest
# 114 to 117.
glyphs=(accidentals.sharp:120 accidentals.flat:121 accidentals.natural:122 rests.2:114 rests.3:115
        rests.0:112 accidentals.flatflat:123 rests.4:116 accidentals.doublesharp:124 rests.1:112 rests.5:117)
sizes=(-3 -2 -1 0 1 2 3)
{
  echo '\version "2.24.0"'
  echo '\paper { indent = 0 ragged-right = ##t print-page-number = ##f tagline = ##f #(set-paper-size "a4") }'
  echo '\header { tagline = ##f }'
  echo '\markup \column {'
} > "$out/check.ly"
: > "$out/check-codes.txt"
row=0
for size in "${sizes[@]}"; do
  line="  \\line { \\fontsize #$size {"
  codes=""
  # Each row starts elsewhere in the list, so every glyph meets other neighbours.
  for i in "${!glyphs[@]}"; do
    entry="${glyphs[$(( (i + row * 3) % ${#glyphs[@]} ))]}"
    line+=" \\musicglyph \"${entry%%:*}\" \\hspace #3"
    codes+="${entry##*:} "
  done
  echo "$line } }" >> "$out/check.ly"
  echo '  \vspace #2' >> "$out/check.ly"
  echo "${codes% }" >> "$out/check-codes.txt"
  row=$((row + 1))
done
echo '}' >> "$out/check.ly"
(cd "$out" && lilypond -dresolution=300 --png -o check check.ly > lilypond.log 2>&1)
test -s "$out/check.png"
