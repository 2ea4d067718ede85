#!/bin/sh
# Configures and builds one preset (default: "default").  Options for the
# configure step may be given in KEYSTEAD_CONFIGURE_ARGS (.ci/run does).
set -eu
cd "$(dirname "$0")/.."
PRESET="${1:-default}"
cmake --preset "$PRESET" ${KEYSTEAD_CONFIGURE_ARGS:-} >/dev/null
cmake --build --preset "$PRESET" -j "$(nproc)"
