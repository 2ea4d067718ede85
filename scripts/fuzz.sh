#!/bin/sh
# Runs every fuzz target of the sanitizer build for a while; fails when a
# target finds a crash, a leak or undefined behaviour.
#   scripts/fuzz.sh [seconds per target, default 5]
set -eu
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-5}"
scripts/setup.sh
scripts/build.sh sanitize
status=0
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for t in build/sanitize/fuzz/fuzz_*; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  seeds="fuzz/corpus/${name#fuzz_}"
  work="build/sanitize/corpus/$name"
  log="build/sanitize/$name.log"
  mkdir -p "$work"
  [ -d "$seeds" ] || seeds=""
  if "$t" -max_total_time="$SECONDS_EACH" -artifact_prefix="build/sanitize/$name-" "$work" $seeds >"$log" 2>&1; then
    echo "fuzz $name: ${SECONDS_EACH}s, no finding"
  else
    echo "fuzz $name: FINDING"; tail -n 40 "$log"; status=1
  fi
done
exit $status
