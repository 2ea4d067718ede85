#!/bin/sh
# Installs what is missing, builds everything, and starts the program.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default
if [ -x build/default/app/keystead ]; then
  exec build/default/app/keystead "$@"
fi
echo "Built the engine foundation and its tests; the program's window is not there yet."
echo "Run the tests with: scripts/test.sh"
