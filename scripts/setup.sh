#!/bin/sh
# Installs every Debian 12 package the build and the tests need.  Safe to run
# again: it installs only what is missing.  Needs root (or sudo).
set -eu

PACKAGES="build-essential cmake ninja-build pkg-config clang lld mold ccache libclang-rt-14-dev
  lintian desktop-file-utils appstream
  zlib1g-dev libicu-dev libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
  qt6-base-dev fonts-liberation fonts-wine fonts-dejavu-core poppler-utils
  libturbojpeg0-dev libfreexl-dev libminizip-dev libpugixml-dev libsodium-dev libssl-dev xvfb xauth"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing:$missing"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
