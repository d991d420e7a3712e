#!/usr/bin/env bash
# Regenerates the trained weight streams and their manifest (Source/Recognition/Neural/Weights/MANIFEST.md):
#   tools/nettrain/regenerate.sh [build folder] [-- train.py options]
# Builds the data tool, writes the glyph files of the other music fonts
# (music_fonts.py: Emmentaler, MusiXTeX, Verovio's SMuFL fonts), then trains each net whose committed stream does not
# match the manifest (resuming from tools/nettrain/checkpoints/ when a
# checkpoint is there). Needs the fonts of tools/setup.sh, python3-torch,
# python3-fontforge, texlive-music and npm (apt-get install python3-torch
# python3-fontforge texlive-music npm), which the build and the tests never need.
# About 30-90 minutes for each of the two large nets on 2 cores, 3-15 for
# each small one.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build"
if [[ $# -gt 0 && "$1" != "--" ]]; then
  build="$1"
  shift
fi
[[ "${1:-}" == "--" ]] && shift
cmake --build "$build" --target netsynth
/usr/bin/python3 "$root/tools/nettrain/music_fonts.py" --out "$build/nettrain-fonts"
QT_QPA_PLATFORM=offscreen /usr/bin/python3 "$root/tools/nettrain/train.py" --build "$build" \
  --fonts-dir "$build/nettrain-fonts" --threads 2 "$@" \
  all musicalSymbolsNet noteheadsNet dotNet digitRecognitionNet timeSignNumbersNet flagNet TrillNet restsNet \
  semicircleTimeSignNet shortTieNet SimileMarkNet SingleDigitsNet solidNoteheadsNet stemMiddlesNet \
  stemNotesLinesNet stemNotesSpacesNet pedalsNet wholeNotesOnLinesNet wholeNotesOnSpacesNet wholeNotesNet
