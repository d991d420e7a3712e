#!/usr/bin/env bash
# Starts the program with "--log-file=" over a temporary HOME and a profile of
# a returning user, and checks that Brevisto.log in the application data
# folder is created afresh (an old log's content is gone). The program is
# ended once the check is made.
set -u
PROGRAM="$1"
HOME_DIR="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$HOME_DIR"
}
trap cleanup EXIT
export HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/.config" XDG_DATA_HOME="$HOME_DIR/.local/share" \
  TEMP="$HOME_DIR/tmp" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME/Velkari"
printf '%s\n' 'BVPROFILE 1' 's Language%2FLanguage English' 'i Settings%2F92 7' 'i Settings%2F43 0' \
  > "$XDG_CONFIG_HOME/Velkari/Brevisto 64 Ostrel.profile"
LOG="$XDG_DATA_HOME/Velkari/Brevisto 64 Ostrel/Brevisto.log"
mkdir -p "$(dirname "$LOG")"
echo "an old run's line" > "$LOG"

"$PROGRAM" --log-file= > "$HOME_DIR/out.txt" 2>&1 &
pid=$!
# Wait for the program to start the log afresh (bounded; the check does not
# depend on how long start-up takes).
for _ in $(seq 1 600); do
  if [ -f "$LOG" ] && ! grep -q "an old run's line" "$LOG"; then
    echo "Brevisto.log started afresh"
    exit 0
  fi
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the program ended before starting its log:"; cat "$HOME_DIR/out.txt"; pid=""; exit 1
  fi
  sleep 0.1
done
echo "Brevisto.log was not started afresh"
exit 1
