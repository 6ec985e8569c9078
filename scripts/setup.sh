#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks (and the packages named as arguments)
# and builds the program into build/, with an empty Lumo.mdb beside the executable.
set -euo pipefail
cd "$(dirname "$0")/.."
PKGS="cmake g++ make qt6-base-dev libqt6sql6-sqlite libsqlite3-dev libgtest-dev poppler-utils fonts-dejavu-core fonts-dejavu-extra cups-client $*"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
./build/core/lumo-createdb build/app/Lumo.mdb
