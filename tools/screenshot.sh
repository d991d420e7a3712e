#!/usr/bin/env bash
# Starts the built program under a virtual X server with a temporary HOME
# and a profile of a returning user (no first-run dialogs), takes a
# screenshot of the screen with the main window into
# build/screenshots/main-window.png and ends the program.
# Usage: tools/screenshot.sh [build folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-${BV_BUILD_DIR:-build}}"
PROGRAM="$BUILD_DIR/Source/Brevisto4/Brevisto"
if [ ! -x "$PROGRAM" ]; then
  echo "No program at $PROGRAM; build it first (tools/run.sh or cmake --build $BUILD_DIR --target Brevisto)" >&2
  exit 1
fi
OUT_DIR="$BUILD_DIR/screenshots"
mkdir -p "$OUT_DIR"
OUT="$(cd "$OUT_DIR" && pwd)/main-window.png"
PROGRAM="$(cd "$(dirname "$PROGRAM")" && pwd)/Brevisto"

HOME_DIR="$(mktemp -d)"
trap 'rm -rf "$HOME_DIR"' EXIT
mkdir -p "$HOME_DIR/.config/Velkari"
# A returning user: language chosen, launched before, Task Window off.
printf '%s\n' 'BVPROFILE 1' 's Language%2FLanguage English' 'i Settings%2F92 7' 'i Settings%2F43 0' \
  > "$HOME_DIR/.config/Velkari/Brevisto 64 Ostrel.profile"

cat > "$HOME_DIR/shot.sh" <<EOF
#!/usr/bin/env bash
export HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/.config" TEMP="$HOME_DIR/tmp"
"$PROGRAM" &
pid=\$!
sleep "\${BV_SCREENSHOT_DELAY:-6}"
/usr/bin/import -window root "$OUT"
kill \$pid 2>/dev/null || true
wait \$pid 2>/dev/null || true
EOF
chmod +x "$HOME_DIR/shot.sh"
xvfb-run -a -s "-screen 0 1600x1000x24" "$HOME_DIR/shot.sh"
echo "Screenshot: $OUT"
