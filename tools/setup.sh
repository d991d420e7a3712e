#!/usr/bin/env bash
# Installs every Debian package Brevisto needs to build, test and run.
# Idempotent: does nothing (and no apt-get update) when all are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools
  qt6-l10n-tools qt6-translations-l10n qt6-image-formats-plugins libqt6svg6
  libgl-dev libxkbcommon-dev
  libfluidsynth-dev libsndfile1-dev fluid-soundfont-gm
  libtiff-dev ghostscript libsane-dev
  libtesseract-dev libleptonica-dev tesseract-ocr-eng tesseract-ocr-deu
  libjemalloc-dev libexpat1-dev librtmidi-dev libasound2-dev libmp3lame-dev lame cimg-dev
  fonts-liberation2 fonts-dejavu-core fonts-urw-base35 fonts-texgyre fonts-freefont-ttf
  lilypond-fonts lilypond python3-fontforge
  xvfb xauth imagemagick librsvg2-bin
  abcm2ps texlive-music texlive-fonts-recommended poppler-utils
  googletest libgtest-dev libgmock-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# abcm2ps and MusiXTeX (texlive-music, whose fonts need texlive-fonts-recommended;
# pages through poppler-utils' pdftoppm) are engravers of the recognition
# evaluation set beside LilyPond. Its Verovio styles run on Node.js; a Node.js
# already installed (from any source) is kept.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
