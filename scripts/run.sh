#!/bin/sh
# Installs what is missing, builds everything, and starts the program.  The
# program looks for its DATA folder beside itself first, so the first run
# builds the starting DATA folder (the sample data) there.
set -eu
# The program's windows need a display; without one, say so before anything
# is installed or built.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Keystead Database cannot start: no display is set (DISPLAY is empty). Run it in a desktop session, or on a virtual display with: xvfb-run scripts/run.sh" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default
scripts/sample_data.sh build/default
exec build/default/app/keystead "$@"
