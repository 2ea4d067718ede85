#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite.
#   scripts/test.sh            the default build
#   scripts/test.sh sanitize   the AddressSanitizer + UBSan build
set -eu
cd "$(dirname "$0")/.."
PRESET="${1:-default}"
scripts/setup.sh
scripts/build.sh "$PRESET"
# The suite makes and deletes tens of thousands of small files (every query
# leaves a result table in the engine's private folder), which a disk makes
# several times slower than the work itself: the tests' temporary folders go
# to memory when there is room for them (they take under half a gigabyte).
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] &&
   [ "$(df -Pk /dev/shm | awk 'NR==2 {print $4}')" -gt 2000000 ]; then
  export TMPDIR=/dev/shm
fi
ctest --preset "$PRESET" -j "$(nproc)"
