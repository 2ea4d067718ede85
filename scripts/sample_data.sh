#!/bin/sh
# Builds the starting DATA folder beside the program of a build folder
# (default build/default) when none is there: the program looks for its
# DATA folder in its own folder first.  An existing folder is left alone.
set -eu
build="${1:-build/default}"
data="$build/app/Data"
if [ -f "$data/Administration.dat" ]; then
  echo "The DATA folder is in $data."
  exit 0
fi
mkdir -p "$build/app"
"$build/tools/ks_datafolder" "$data"
