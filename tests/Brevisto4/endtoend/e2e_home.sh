# Sourced by the end-to-end scripts: a temporary HOME ($WORK/home, removed on
# exit) in which the program starts with no profile of its own, a real
# window (no offscreen platform) and its own temporary folder.
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
unset QT_QPA_PLATFORM
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share" \
  TEMP="$WORK/home/tmp"
mkdir -p "$XDG_CONFIG_HOME/Velkari" "$TEMP"

# The profile of a returning user: the language chosen, the start-up
# questions answered.
write_returning_profile() {
  printf '%s\n' 'BVPROFILE 1' 's Language%2FLanguage English' 'i Settings%2F92 7' 'i Settings%2F43 0' \
    > "$XDG_CONFIG_HOME/Velkari/Brevisto 64 Ostrel.profile"
}

# await_program PID OUTPUT [NAME] [SECONDS]: waits for the program to end by
# itself, bounded so that a hang fails instead of blocking the suite; a
# program still running after SECONDS (120 without) is stopped, its output
# shown, and the call fails.
await_program() {
  local pid="$1"
  for _ in $(seq 1 $((${4:-120} * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"; wait "$pid" 2>/dev/null
    echo "${3:+$3: }the program did not finish"; cat "$2"; return 1
  fi
  wait "$pid" 2>/dev/null
  return 0
}
