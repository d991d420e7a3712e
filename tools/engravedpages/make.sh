#!/usr/bin/env bash
# Engraves the recognition test pages of tests/Recognition/RecogThread/engraved:
# one system of each page, as a 1-bit CCITT G4 TIFF at 300 dpi.
#   abcm2ps-chorale.tif        chorale.abc by abcm2ps (Debian abcm2ps): a tenor's
#                              treble clef with an 8 touching its tail
#   verovio-leland-octaves.tif pages.py octaves by Verovio 6.3.0, Leland font
#   verovio-leipzig-octaves.tif the same in Verovio's default font, Leipzig
#   verovio-bravura-octaves.tif the same in Bravura
#   verovio-leipzig-alto.tif   pages.py alto by Verovio 6.3.0, Leipzig font
#   oldplate-solo-300.tif      the evaluation set's piece solo 1 in its old-plate
#   oldplate-solo-200.tif      style (tools/evalset: LilyPond, worn by the build's
#                              pagevariants --plate): its first system at 300 dpi,
#                              the whole page at 200 dpi
#   oldplate-solo-turned.tif   the same piece's turned page (the set's variant:
#                              the 300-dpi page turned 1.5 degrees), whole
#   musixtex-chorale4-turned.tif the evaluation set's chorale4-7 in its musixtex
#                              style, turned (the 300-dpi page turned 1.5
#                              degrees), whole: barlines as thin as the staff
#                              lines
#   lilypond-small-quartet-turned.tif the set's quartet-3 in its lilypond-small
#                              style, turned, whole: three staves found first,
#                              whose ends make the skew 40 (the turn is 38)
#   musixtex-chorale2-3.tif    the evaluation set's piece chorale2 seed 3 by
#                              MusiXTeX (tools/evalset/mtxwrite.py): a boxed
#                              bar number 8 over the treble clef, the alto's
#                              and the tenor's stems in a narrow gap
#   verovio-petaluma-octaves.tif pages.py octaves by Verovio 6.3.0 in the
#                              evaluation set's Petaluma style (thin lines and
#                              stems, tight spacing, scale 36)
#   verovio-gootville-octaves.tif pages.py octaves by Verovio 6.3.0, Gootville font
#   verovio-petaluma-alto.tif  pages.py alto by Verovio 6.3.0 in the Petaluma style
#   verovio-petaluma-changes.tif pages.py changes by Verovio 6.3.0 in the Petaluma style
#   lilypond-mf-stem.tif       the evaluation set's piano piece of seed 7 in its
#                              lilypond style: an mf under a stem's end
#   lilypond-p-barline.tif     its piano piece of seed 5 in lilypond-small: a p
#                              under the stave just after a barline through the
#                              piano's staves
#   verovio-petaluma-200-piano.tif    the set's piano-1 in its verovio-petaluma
#                              style at 200 dpi, the whole page: staff lines lost
#                              between pixel rows
#   lilypond-small-speckled-chorale.tif the set's chorale2-1 in its lilypond-small
#                              style, speckled, the whole page: dust beside small
#                              heads
#   verovio-quartetmvt-alto.tif the set's quartetmvt-5 in its verovio style, its
#                              first two systems: alto clefs whose bowls barely
#                              rise over the clef scan's column threshold
#   verovio-bravura-quartetmvt-triplets.tif the set's quartetmvt-3 in its
#                              verovio-bravura style, its first system: triplets
#                              with their number alone over the beam
#   abcm2ps-sonata-ledgers.tif the set's sonata-5 in its abcm2ps style, its first
#                              system: a lower voice on ledger lines under the
#                              treble stave, its stems down into the gap
#   abcm2ps-mf-piano.tif       the set's piano-7 in its abcm2ps style, first
#                              system: a bold italic mf
#   musixtex-mf-quartet.tif    the set's quartet-3 in its musixtex style, first
#                              system: an mf of small letters
#   verovio-bravura-metronome-choir.tif the set's choir-3 in its
#                              verovio-bravura style, the voices' first system:
#                              a metronome mark over the first note
#   verovio-leland-ff-piano.tif the set's piano-1 in its verovio-leland style,
#                              first system: an ff the text engine reads as a
#                              word ("j$P")
#   verovio-petaluma-200-chorale.tif the set's chorale4-3 in its verovio-petaluma
#                              style at 200 dpi, the whole page: staves left with
#                              three lines, two of them only a spacing apart
#   abcm2ps-quartet-time.tif   the set's quartet-1 in its abcm2ps style, the whole
#                              page: a 5/8 time signature in abcm2ps' digits
#   verovio-200-piano-dots.tif the set's piano-3 in its verovio style at 200 dpi,
#                              the first system: dots beside the next head
#   abcm2ps-200-chorale-sharps.tif the set's chorale2-1 in its abcm2ps style at
#                              200 dpi, the first system: six sharps set tightly
#   verovio-petaluma-200-sonata.tif the set's sonata-5 in its verovio-petaluma
#                              style at 200 dpi, its second page: a beam's
#                              stems found on both sides of a gap between systems
#   verovio-petaluma-quartet-time.tif the set's quartet-1 in its verovio-petaluma
#                              style, the whole page: a 6/8 in Petaluma's tall
#                              numbers
#   verovio-petaluma-quartetmvt-rests.tif the set's quartetmvt-7 in that style,
#                              its first page: Petaluma's sixteenth rests
#   verovio-petaluma-400-chorale-sharps.tif the set's chorale2-1 in that style
#                              at 400 dpi, the first system: six wide sharps
#   abcm2ps-400-chorale-barnumber.tif the set's chorale2-1 in its abcm2ps style
#                              at 400 dpi, its third system: an italic bar
#                              number 8 over the treble clef's left edge
#   abcm2ps-sonata-triplets.tif the set's sonata-5 in its abcm2ps style, its
#                              second system: triplets by their number alone,
#                              a 3 over an accent over the beam
#   abcm2ps-200-choir-tenor.tif the set's choir-3 in its abcm2ps style at 200
#                              dpi, its first system: a tenor's octave 8 whose
#                              bottom stroke broke between pixel rows
#   verovio-petaluma-200-piano5.tif the set's piano-5 in its verovio-petaluma
#                              style at 200 dpi, the whole page: staves that lost
#                              outer lines, their left ends kept
#   verovio-petaluma-200-quartetmvt.tif the set's quartetmvt-1 in its
#                              verovio-petaluma style at 200 dpi, its first page:
#                              a cello that lost its bottom line under barlines
#                              through the system
#   verovio-petaluma-200-sonata7.tif the set's sonata-7 in its verovio-petaluma
#                              style at 200 dpi, its first page: a scrap of ink
#                              in a lost line's row
#   lilypond-small-200-piano-clefs.tif the set's piano-1 in its lilypond-small
#                              style at 200 dpi, the second system: a small bass
#                              clef changing back inside a bar, a final barline
#   lilypond-small-200-sonata-ledgers.tif its sonata-7, the first page's third
#                              system, and lilypond-small-200-piano-ledgers.tif
#                              its piano-7, the first system: heads between
#                              ledger lines touching the line beside them
#   musixtex-chorale2-7.tif    the set's chorale2-7 in its musixtex style, first
#                              system: the tenor's stems reaching the alto's beams
#   musixtex-sonata-3.tif      the set's sonata-3 in its musixtex style, its first
#                              two systems: a lower voice on ledger lines under the
#                              treble stave, its stems down into the bass stave
# Needs abcm2ps, ghostscript, imagemagick, librsvg2-bin, python3, node, npm and
# lilypond (Verovio is installed from the npm registry into WORK/node),
# texlive-music, texlive-fonts-recommended and poppler-utils, and a build's
# pagevariants (PAGETOOL, build/tests/Recognition/EvalSet/pagevariants
# without).
# Usage: tools/engravedpages/make.sh [WORK]
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
OUT="$HERE/../../tests/Recognition/RecogThread/engraved"
WORK=${1:-$(mktemp -d)}
VEROVIO_VERSION=6.3.0
mkdir -p "$WORK/node" "$OUT"

# PNG page, crop geometry, TIFF.
g4() { # in crop out [dpi]
  convert "$1" -crop "$2" +repage -colorspace gray -threshold 50% -compress Group4 \
    -density "${4:-300}" -units PixelsPerInch -strip "$3"
}

abcm2ps -O "$WORK/chorale.ps" "$HERE/chorale.abc" >/dev/null
gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pnggray -r300 -sOutputFile="$WORK/chorale.png" "$WORK/chorale.ps"
g4 "$WORK/chorale.png" 2550x760+0+300 "$OUT/abcm2ps-chorale.tif"

if [ ! -f "$WORK/node/node_modules/verovio/package.json" ]; then
  npm install --prefix "$WORK/node" --no-audit --no-fund --no-save "verovio@$VEROVIO_VERSION" >/dev/null
fi
verovio_page() { # piece font crop out [style of tools/evalset/styles.py, whose options it takes]
  python3 "$HERE/pages.py" "$1" "$WORK/$1.xml"
  local options="{\"font\": \"$2\"}"
  if [ -n "${5:-}" ]; then
    options=$(cd "$HERE/../evalset" && python3 -c 'import json, sys, styles; print(json.dumps(styles.STYLES[sys.argv[1]]["options"]))' "$5")
  fi
  node "$HERE/../evalset/verovio_pages.js" "$WORK/node" "$WORK/$1.xml" "$WORK/$1-$2" "$options" >/dev/null
  rsvg-convert -w 2480 -h 3508 -b white "$WORK/$1-$2-1.svg" -o "$WORK/$1-$2.png"
  g4 "$WORK/$1-$2.png" "$3" "$OUT/$4"
}
verovio_page octaves Leland 2480x1100+0+110 verovio-leland-octaves.tif
verovio_page octaves Leipzig 2480x1100+0+110 verovio-leipzig-octaves.tif
verovio_page octaves Bravura 2480x1100+0+110 verovio-bravura-octaves.tif
verovio_page alto Leipzig 2480x460+0+90 verovio-leipzig-alto.tif
verovio_page octaves Petaluma 2480x1130+0+70 verovio-petaluma-octaves.tif verovio-petaluma
verovio_page octaves Gootville 2480x1100+0+110 verovio-gootville-octaves.tif
verovio_page alto Petaluma 2480x440+0+80 verovio-petaluma-alto.tif verovio-petaluma
verovio_page changes Petaluma 2480x440+0+80 verovio-petaluma-changes.tif verovio-petaluma

PAGETOOL=${PAGETOOL:-$HERE/../../build/tests/Recognition/EvalSet/pagevariants}
printf '{"pieces": [{"kind": "solo", "seed": 1}]}\n' >"$WORK/oldplate.json"
python3 "$HERE/../evalset/make_set.py" --out "$WORK/oldplate" --manifest "$WORK/oldplate.json" \
  --pagetool "$PAGETOOL" --styles oldplate --variants 300,200,turned >/dev/null
g4 "$WORK/oldplate/oldplate/300/solo-1.tif" 2480x330+0+120 "$OUT/oldplate-solo-300.tif"
g4 "$WORK/oldplate/oldplate/200/solo-1.tif" 1654x2339+0+0 "$OUT/oldplate-solo-200.tif" 200
cp "$WORK/oldplate/oldplate/turned/solo-1.tif" "$OUT/oldplate-solo-turned.tif"

# Turned pages of the MusiXTeX and the small LilyPond style.
printf '{"pieces": [{"kind": "chorale4", "seed": 7}]}\n' >"$WORK/mtxturned.json"
python3 "$HERE/../evalset/make_set.py" --out "$WORK/mtxturned" --manifest "$WORK/mtxturned.json" \
  --pagetool "$PAGETOOL" --styles musixtex --variants turned >/dev/null
cp "$WORK/mtxturned/musixtex/turned/chorale4-7.tif" "$OUT/musixtex-chorale4-turned.tif"
printf '{"pieces": [{"kind": "quartet", "seed": 3}]}\n' >"$WORK/lpturned.json"
python3 "$HERE/../evalset/make_set.py" --out "$WORK/lpturned" --manifest "$WORK/lpturned.json" \
  --pagetool "$PAGETOOL" --styles lilypond-small --variants turned >/dev/null
cp "$WORK/lpturned/lilypond-small/turned/quartet-3.tif" "$OUT/lilypond-small-quartet-turned.tif"

# A piece of the evaluation set as its MusiXTeX style engraves it.
musixtex_page() { # kind seed crop out
  png=$(python3 - "$HERE/../evalset" "$1" "$2" "$WORK/mtx-$1-$2" <<'PY'
import sys
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
import musicgen
import styles
gen = musicgen.Generator(int(sys.argv[3]), sys.argv[2])
gen.build()
print(styles.engrave("musixtex", gen, None, sys.argv[4], 300, None)[0])
PY
)
  g4 "$png" "$3" "$OUT/$4"
}
musixtex_page chorale2 3 2481x525+0+1195 musixtex-chorale2-3.tif
musixtex_page chorale2 7 2481x460+0+280 musixtex-chorale2-7.tif
musixtex_page sonata 3 2481x1200+0+850 musixtex-sonata-3.tif

# The first system of an evaluation set piece, engraved as the set does.
set_system() { # kind seed style crop out
  python3 "$HERE/../evalset/musicgen.py" --kind "$1" --seed "$2" --out-xml "$WORK/$1-$2.xml" \
    --out-truth "$WORK/$1-$2.json"
  png=$(cd "$HERE/../evalset" && python3 -c 'import sys, styles
print(styles.engrave(sys.argv[1], None, sys.argv[2], sys.argv[3], 300, None)[0])' \
    "$3" "$WORK/$1-$2.xml" "$WORK/$1-$2-$3")
  g4 "$png" "$4" "$OUT/$5"
}
set_system piano 7 lilypond 2480x420+0+180 lilypond-mf-stem.tif
set_system piano 5 lilypond-small 2480x400+0+170 lilypond-p-barline.tif

printf '{"pieces": [{"kind": "piano", "seed": 1}, {"kind": "chorale2", "seed": 1}]}\n' >"$WORK/lowres.json"
python3 "$HERE/../evalset/make_set.py" --out "$WORK/lowres" --manifest "$WORK/lowres.json" \
  --pagetool "$PAGETOOL" --styles lilypond-small,verovio-petaluma --variants 200,speckled >/dev/null
cp "$WORK/lowres/verovio-petaluma/200/piano-1.tif" "$OUT/verovio-petaluma-200-piano.tif"
cp "$WORK/lowres/lilypond-small/speckled/chorale2-1.tif" "$OUT/lilypond-small-speckled-chorale.tif"

printf '{"pieces": [{"kind": "quartetmvt", "seed": 5}, {"kind": "quartetmvt", "seed": 3}]}\n' >"$WORK/quartetmvt.json"
python3 "$HERE/../evalset/make_set.py" --out "$WORK/quartetmvt" --manifest "$WORK/quartetmvt.json" \
  --pagetool "$PAGETOOL" --styles verovio,verovio-bravura --variants 300 >/dev/null
g4 "$WORK/quartetmvt/verovio/300/quartetmvt-5-p1.tif" 2480x1800+0+150 "$OUT/verovio-quartetmvt-alto.tif"
g4 "$WORK/quartetmvt/verovio-bravura/300/quartetmvt-3-p1.tif" 2480x870+0+240 \
  "$OUT/verovio-bravura-quartetmvt-triplets.tif"

printf '{"pieces": [{"kind": "sonata", "seed": 5}]}\n' >"$WORK/sonata.json"
python3 "$HERE/../evalset/make_set.py" --out "$WORK/sonata" --manifest "$WORK/sonata.json" \
  --pagetool "$PAGETOOL" --styles abcm2ps --variants 300 >/dev/null
g4 "$WORK/sonata/abcm2ps/300/sonata-5-p1.tif" 2480x480+0+400 "$OUT/abcm2ps-sonata-ledgers.tif"
# A piece of the evaluation set in one of its styles, engraved from the
# generator's data and its MusicXML as the set does (Verovio from WORK/node).
set_piece() { # kind seed style crop out [page, 1 without]
  png=$(python3 - "$HERE/../evalset" "$1" "$2" "$3" "$WORK/piece-$1-$2-$3" "$WORK/node" "${6:-1}" <<'PY'
import os
import sys
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
import musicgen
import styles
gen = musicgen.Generator(int(sys.argv[3]), sys.argv[2])
gen.build()
os.makedirs(sys.argv[5], exist_ok=True)
xml = os.path.join(sys.argv[5], "piece.xml")
with open(xml, "w", encoding="utf-8") as f:
    f.write(gen.musicxml())
pages = styles.engrave(sys.argv[4], gen, xml, sys.argv[5], 300, styles.Tools(sys.argv[6]))
print(pages[int(sys.argv[7]) - 1])
PY
)
  g4 "$png" "$4" "$OUT/$5"
}
set_piece piano 7 abcm2ps 2480x400+0+380 abcm2ps-mf-piano.tif
set_piece quartet 3 musixtex 2481x760+0+320 musixtex-mf-quartet.tif
set_piece choir 3 verovio-bravura 2480x950+0+120 verovio-bravura-metronome-choir.tif
set_piece piano 1 verovio-leland 2550x420+0+190 verovio-leland-ff-piano.tif

# Petaluma at 200 dpi, the whole page: staves that kept two lines a spacing
# apart and a third three spacings away, one of them the page's last.
printf '{"pieces": [{"kind": "chorale4", "seed": 3}]}\n' >"$WORK/twolines.json"
python3 "$HERE/../evalset/make_set.py" --out "$WORK/twolines" --manifest "$WORK/twolines.json" \
  --pagetool "$PAGETOOL" --styles verovio-petaluma --variants 200 >/dev/null
cp "$WORK/twolines/verovio-petaluma/200/chorale4-3.tif" "$OUT/verovio-petaluma-200-chorale.tif"

# abcm2ps, the whole page: a quartet in 5/8 in abcm2ps' own digits.
printf '{"pieces": [{"kind": "quartet", "seed": 1}]}\n' >"$WORK/fivebeats.json"
python3 "$HERE/../evalset/make_set.py" --out "$WORK/fivebeats" --manifest "$WORK/fivebeats.json" \
  --pagetool "$PAGETOOL" --styles abcm2ps --variants 300 >/dev/null
cp "$WORK/fivebeats/abcm2ps/300/quartet-1.tif" "$OUT/abcm2ps-quartet-time.tif"

# Dotted notes at 200 dpi: the set's piano-3 in its verovio style, the first
# system (a dot a head's edge away from the next head).
printf '{"pieces": [{"kind": "piano", "seed": 3}]}\n' >"$WORK/dots200.json"
python3 "$HERE/../evalset/make_set.py" --out "$WORK/dots200" --manifest "$WORK/dots200.json" \
  --pagetool "$PAGETOOL" --styles verovio --variants 200 >/dev/null
g4 "$WORK/dots200/verovio/200/piano-3.tif" 1654x290+0+115 "$OUT/verovio-200-piano-dots.tif" 200

# A key's sharps at 200 dpi: the set's chorale2-1 in its abcm2ps style.
printf '{"pieces": [{"kind": "chorale2", "seed": 1}]}\n' >"$WORK/sharps200.json"
python3 "$HERE/../evalset/make_set.py" --out "$WORK/sharps200" --manifest "$WORK/sharps200.json" \
  --pagetool "$PAGETOOL" --styles abcm2ps --variants 200 >/dev/null
g4 "$WORK/sharps200/abcm2ps/200/chorale2-1.tif" 1654x330+0+280 "$OUT/abcm2ps-200-chorale-sharps.tif" 200

# Petaluma at 200 dpi, the whole page: a beam read across the gap between two
# systems (the set's sonata-5, its second page).
printf '{"pieces": [{"kind": "sonata", "seed": 5}]}\n' >"$WORK/twosystems.json"
python3 "$HERE/../evalset/make_set.py" --out "$WORK/twosystems" --manifest "$WORK/twosystems.json" \
  --pagetool "$PAGETOOL" --styles verovio-petaluma --variants 200 >/dev/null
cp "$WORK/twosystems/verovio-petaluma/200/sonata-5-p2.tif" "$OUT/verovio-petaluma-200-sonata.tif"

# Petaluma: a time signature's numbers, sixteenth rests, and a key's wide sharps at 400 dpi.
printf '{"pieces": [{"kind": "quartet", "seed": 1}, {"kind": "quartetmvt", "seed": 7}, {"kind": "chorale2", "seed": 1}]}\n' >"$WORK/petaluma.json"
python3 "$HERE/../evalset/make_set.py" --out "$WORK/petaluma" --manifest "$WORK/petaluma.json" \
  --pagetool "$PAGETOOL" --styles verovio-petaluma --variants 300,400 >/dev/null
cp "$WORK/petaluma/verovio-petaluma/300/quartet-1.tif" "$OUT/verovio-petaluma-quartet-time.tif"
cp "$WORK/petaluma/verovio-petaluma/300/quartetmvt-7-p1.tif" "$OUT/verovio-petaluma-quartetmvt-rests.tif"
g4 "$WORK/petaluma/verovio-petaluma/400/chorale2-1.tif" 3400x600+0+250 "$OUT/verovio-petaluma-400-chorale-sharps.tif" 400

# abcm2ps at 400 dpi: the set's chorale2-1, its third system, with the bar
# number 8 in italics over the treble clef's left edge.
printf '{"pieces": [{"kind": "chorale2", "seed": 1}]}\n' >"$WORK/barnumber400.json"
python3 "$HERE/../evalset/make_set.py" --out "$WORK/barnumber400" --manifest "$WORK/barnumber400.json" \
  --pagetool "$PAGETOOL" --styles abcm2ps --variants 400 >/dev/null
g4 "$WORK/barnumber400/abcm2ps/400/chorale2-1.tif" 3307x720+0+1680 "$OUT/abcm2ps-400-chorale-barnumber.tif" 400

# abcm2ps' triplets by their number alone: the set's sonata-5, its second
# system, a 3 over an accent over the beam.
g4 "$WORK/sonata/abcm2ps/300/sonata-5-p1.tif" 2480x480+0+800 "$OUT/abcm2ps-sonata-triplets.tif"

# abcm2ps at 200 dpi: the set's choir-3, its first system, the tenor's 8
# under the treble clef with its bottom stroke broken.
printf '{"pieces": [{"kind": "choir", "seed": 3}]}\n' >"$WORK/tenor200.json"
python3 "$HERE/../evalset/make_set.py" --out "$WORK/tenor200" --manifest "$WORK/tenor200.json" \
  --pagetool "$PAGETOOL" --styles abcm2ps --variants 200 >/dev/null
g4 "$WORK/tenor200/abcm2ps/200/choir-3-p1.tif" 1654x880+0+150 "$OUT/abcm2ps-200-choir-tenor.tif" 200


# Petaluma at 200 dpi, the whole page: staves that lost an outer line.
printf '{"pieces": [{"kind": "piano", "seed": 5}]}\n' >"$WORK/outerlines.json"
python3 "$HERE/../evalset/make_set.py" --out "$WORK/outerlines" --manifest "$WORK/outerlines.json" \
  --pagetool "$PAGETOOL" --styles verovio-petaluma --variants 200 >/dev/null
cp "$WORK/outerlines/verovio-petaluma/200/piano-5.tif" "$OUT/verovio-petaluma-200-piano5.tif"

# Petaluma at 200 dpi, a quartet's first page: barlines through the system.
printf '{"pieces": [{"kind": "quartetmvt", "seed": 1}]}\n' >"$WORK/systembars.json"
python3 "$HERE/../evalset/make_set.py" --out "$WORK/systembars" --manifest "$WORK/systembars.json" \
  --pagetool "$PAGETOOL" --styles verovio-petaluma --variants 200 >/dev/null
cp "$WORK/systembars/verovio-petaluma/200/quartetmvt-1-p1.tif" "$OUT/verovio-petaluma-200-quartetmvt.tif"

# Petaluma at 200 dpi, a sonata's first page: a scrap of ink in a lost line's row.
printf '{"pieces": [{"kind": "sonata", "seed": 7}]}\n' >"$WORK/scrapline.json"
python3 "$HERE/../evalset/make_set.py" --out "$WORK/scrapline" --manifest "$WORK/scrapline.json" \
  --pagetool "$PAGETOOL" --styles verovio-petaluma --variants 200 >/dev/null
cp "$WORK/scrapline/verovio-petaluma/200/sonata-7-p1.tif" "$OUT/verovio-petaluma-200-sonata7.tif"

# lilypond-small at 200 dpi, a spacing of 11 pixels: small clef changes,
# heads between ledger lines, a final barline's two strokes close together.
printf '{"pieces": [{"kind": "piano", "seed": 1}, {"kind": "piano", "seed": 7}, {"kind": "sonata", "seed": 7}]}\n' \
  >"$WORK/small200.json"
python3 "$HERE/../evalset/make_set.py" --out "$WORK/small200" --manifest "$WORK/small200.json" \
  --pagetool "$PAGETOOL" --styles lilypond-small --variants 200 >/dev/null
g4 "$WORK/small200/lilypond-small/200/piano-1.tif" 1654x240+0+340 "$OUT/lilypond-small-200-piano-clefs.tif" 200
g4 "$WORK/small200/lilypond-small/200/sonata-7-p1.tif" 1654x340+0+1250 \
  "$OUT/lilypond-small-200-sonata-ledgers.tif" 200
g4 "$WORK/small200/lilypond-small/200/piano-7.tif" 1654x220+0+125 "$OUT/lilypond-small-200-piano-ledgers.tif" 200
