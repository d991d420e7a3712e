#!/usr/bin/env bash
# Builds the libFuzzer programs with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-fuzz unless BV_FUZZ_DIR says
# otherwise) and runs each for SECONDS (60) over its seed corpus, which the
# project's own seed writers make from its fixtures. Fails when any target
# crashes, leaks, runs out of memory, takes longer than the per-input
# time-out or reports undefined behaviour; prints per target the
# executions, the executions per second and the coverage.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]      (every target when none given)
#
# BV_FUZZ_PARALLEL: targets run at once (1); BV_FUZZ_JOBS: build jobs
# (nproc); BV_FUZZ_TIMEOUT: seconds one input may take (30);
# BV_FUZZ_RSS_MB: memory limit of a target (2048). A target's finds stay in
# <dir>/fuzz-corpus/<target>, a failing input in <dir>/fuzz-artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=60
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  SECONDS_EACH="$1"
  shift
fi
BUILD_DIR="${BV_FUZZ_DIR:-build-fuzz}"
PARALLEL="${BV_FUZZ_PARALLEL:-1}"
TIMEOUT="${BV_FUZZ_TIMEOUT:-30}"
RSS_MB="${BV_FUZZ_RSS_MB:-2048}"

bash tools/setup.sh
# The compiler and its sanitizer and libFuzzer runtimes, which a clang
# installed without its recommends lacks.
missing=()
for p in clang libclang-rt-14-dev; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

export QT_RCC_SOURCE_DATE_OVERRIDE="${QT_RCC_SOURCE_DATE_OVERRIDE:-1}"
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DBV_ASAN=ON >/dev/null
BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"

all=()
for f in "$BUILD_DIR"/fuzz-targets/*.txt; do
  all+=("$(basename "$f" .txt)")
done
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=("${all[@]}")
fi
build=()
for t in "${targets[@]}"; do
  manifest="$BUILD_DIR/fuzz-targets/$t.txt"
  if [ ! -f "$manifest" ]; then
    echo "unknown fuzz target: $t (targets: ${all[*]})" >&2
    exit 2
  fi
  build+=("$t")
  corpus_target="$(sed -n 2p "$manifest")"
  if [ "$corpus_target" != "-" ]; then build+=("$corpus_target"); fi
done
cmake --build "$BUILD_DIR" -j "${BV_FUZZ_JOBS:-$(nproc)}" --target "${build[@]}"

export QT_QPA_PLATFORM=offscreen
# Every report is fatal; a leak fails the run as a crash does.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
mkdir -p "$BUILD_DIR/fuzz-logs" "$BUILD_DIR/fuzz-artifacts"

run_target() {
  local t="$1" manifest="$BUILD_DIR/fuzz-targets/$1.txt"
  local program seeds="$BUILD_DIR/fuzz-seeds/$t" corpus="$BUILD_DIR/fuzz-corpus/$t"
  program="$(sed -n 1p "$manifest")"
  rm -rf "$seeds"
  mkdir -p "$seeds" "$corpus"
  # The seeds, files or folders, into one folder: libFuzzer runs files given
  # alone as single inputs.
  local n=0
  while IFS= read -r path; do
    [ -n "$path" ] || continue
    if [ -d "$path" ]; then
      for f in "$path"/*; do
        [ -f "$f" ] && cp "$f" "$seeds/$n-$(basename "$f")" && n=$((n + 1))
      done
    elif [ -f "$path" ]; then
      cp "$path" "$seeds/$n-$(basename "$path")"
      n=$((n + 1))
    fi
  done < <(sed -n '3,$p' "$manifest")
  local rc=0
  "$program" -max_total_time="$SECONDS_EACH" -timeout="$TIMEOUT" -rss_limit_mb="$RSS_MB" \
    -print_final_stats=1 -artifact_prefix="$BUILD_DIR/fuzz-artifacts/$t-" "$corpus" "$seeds" \
    >"$BUILD_DIR/fuzz-logs/$t.log" 2>&1 || rc=$?
  # A report that let the run go on fails it too.
  if [ "$rc" -eq 0 ] && grep -q "runtime error:" "$BUILD_DIR/fuzz-logs/$t.log"; then rc=1; fi
  echo "$rc" >"$BUILD_DIR/fuzz-logs/$t.rc"
}

running=0
for t in "${targets[@]}"; do
  run_target "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$PARALLEL" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=0
printf '%-24s %12s %10s %8s %8s  %s\n' target executions exec/s cov corpus result
for t in "${targets[@]}"; do
  log="$BUILD_DIR/fuzz-logs/$t.log"
  rc="$(cat "$BUILD_DIR/fuzz-logs/$t.rc" 2>/dev/null || echo 1)"
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  speed="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | sed 's/cov: //')"
  corp="$(grep -o 'corp: [0-9]*' "$log" | tail -1 | sed 's/corp: //')"
  result=ok
  if [ "$rc" != 0 ]; then
    result="FAILED (exit $rc): $(grep -m1 -E 'ERROR: |runtime error:|==[0-9]+== ?ERROR' "$log" || echo "see $log")"
    failed=1
  fi
  printf '%-24s %12s %10s %8s %8s  %s\n' "$t" "${execs:--}" "${speed:--}" "${cov:--}" "${corp:--}" "$result"
done
echo "logs: $BUILD_DIR/fuzz-logs, failing inputs: $BUILD_DIR/fuzz-artifacts"
exit "$failed"
