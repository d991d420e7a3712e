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
