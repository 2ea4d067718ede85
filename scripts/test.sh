#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite.
#   scripts/test.sh            the default build
#   scripts/test.sh sanitize   the AddressSanitizer + UBSan build
set -eu
cd "$(dirname "$0")/.."
PRESET="${1:-default}"
scripts/setup.sh
scripts/build.sh "$PRESET"
ctest --preset "$PRESET" -j "$(nproc)"
