#!/bin/sh
# Installs what is missing, builds everything, and starts the program.  The
# program looks for its DATA folder beside itself first, so the first run
# builds the starting DATA folder (the sample data) there.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default
scripts/sample_data.sh build/default
exec build/default/app/keystead "$@"
