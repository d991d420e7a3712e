#!/usr/bin/env bash
# The program users start carries no end-to-end driver: none of the driver's
# switch names (every QStringLiteral("--NAME") of DRIVER_SOURCE) is in
# PROGRAM, neither in UTF-8 nor in UTF-16 (which QStringLiteral stores),
# while each is in E2E_PROGRAM, the build that links the driver (so that the
# search itself is shown to find them).
# Usage: no_driver_in_program.sh PROGRAM E2E_PROGRAM DRIVER_SOURCE
set -u
PROGRAM="$1"
E2E="$2"
SOURCE="$3"
export LC_ALL=C

mapfile -t names < <(grep -o 'QStringLiteral("--[a-z0-9-]*")' "$SOURCE" | sed 's/^QStringLiteral("--//; s/")$//' | sort -u)
if [ "${#names[@]}" -lt 10 ]; then
  echo "only ${#names[@]} switch names read from $SOURCE: ${names[*]}"
  exit 1
fi

# holds FILE NAME: whether FILE holds NAME in UTF-8 or in UTF-16 (either order).
holds() {
  local file="$1" name="$2" le="" be="" i c
  for ((i = 0; i < ${#name}; i++)); do
    c="${name:i:1}"
    le+="${c}\\x00"
    be+="\\x00${c}"
  done
  grep -qaF -- "$name" "$file" || grep -qaP -- "$le" "$file" || grep -qaP -- "$be" "$file"
}

status=0
for name in "${names[@]}"; do
  if holds "$PROGRAM" "$name"; then
    echo "the program holds the driver's switch name \"$name\""
    status=1
  fi
  if ! holds "$E2E" "$name"; then
    echo "the end-to-end build does not hold \"$name\": the search finds nothing"
    status=1
  fi
done
[ $status -eq 0 ] && echo "none of ${#names[@]} switch names in the program: ${names[*]}"
exit $status
