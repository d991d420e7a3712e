#!/usr/bin/env bash
# Regenerates the glyph classifier's models and their manifest:
#   tools/ocrtrain/regenerate.sh [build folder]
# Builds the trainer, trains (about three minutes on 3 threads) and records the
# font packages' versions. Needs the fonts of tools/setup.sh; CI never runs it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
out="$root/Source/Recognition/ocr/models"
cmake --build "$build" --target ocrtrain
"$build/tests/Recognition/ocr/ocrtrain" --out "$out" --seed 75 --words 300 --threads 3 \
  --c 5 --cap 2000 --perlabel 250 --keep 0.9995 --margin 20
{
  echo
  echo "## Font packages"
  echo
  dpkg-query -W -f='- ${Package} ${Version}\n' fonts-urw-base35 fonts-texgyre fonts-dejavu-core fonts-liberation2 fonts-freefont-ttf
} >> "$out/MANIFEST.md"
