#!/usr/bin/env bash
# Regenerates the glyph classifiers' tables and their manifest:
#   tools/glyphclass/regenerate.sh [build folder]
# Builds the trainer and trains (about a minute); CI never runs it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target glyphclasstrain
QT_QPA_PLATFORM=offscreen "$build/tests/Recognition/glyphclasstrain" \
  --out "$root/Source/Recognition/Recognizers/ClefsKeysTimes/GlyphClassifierTables.cpp" \
  --manifest "$root/tools/glyphclass/MANIFEST.md" \
  --per-class 1500 --held-out 500 --seed 104 --iterations 1500
