#!/bin/sh
# Runs every fuzz target of the sanitizer build for a while, as many at once
# as there are cores; fails when a target finds a crash, a leak or undefined
# behaviour.
#   scripts/fuzz.sh [seconds per target, default 5]
set -eu
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-5}"
scripts/setup.sh
scripts/build.sh sanitize
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
at_once=$(nproc 2>/dev/null || echo 1)

# Runs one target; its verdict lands in build/sanitize/<name>.verdict.
fuzz_one() {
  name=$(basename "$1")
  seeds="fuzz/corpus/${name#fuzz_}"
  work="build/sanitize/corpus/$name"
  mkdir -p "$work"
  [ -d "$seeds" ] || seeds=""
  if "$1" -max_total_time="$SECONDS_EACH" -artifact_prefix="build/sanitize/$name-" "$work" $seeds \
      >"build/sanitize/$name.log" 2>&1; then
    echo ok >"build/sanitize/$name.verdict"
  else
    echo finding >"build/sanitize/$name.verdict"
  fi
}

running=0
for t in build/sanitize/fuzz/fuzz_*; do
  [ -x "$t" ] || continue
  rm -f "build/sanitize/$(basename "$t").verdict"
  fuzz_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$at_once" ]; then
    wait
    running=0
  fi
done
wait

status=0
for t in build/sanitize/fuzz/fuzz_*; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  if [ "$(cat "build/sanitize/$name.verdict" 2>/dev/null)" = ok ]; then
    echo "fuzz $name: ${SECONDS_EACH}s, no finding"
  else
    echo "fuzz $name: FINDING"; tail -n 40 "build/sanitize/$name.log"; status=1
  fi
done
exit $status
