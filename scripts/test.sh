#!/usr/bin/env bash
# Fresh-machine set-up, then every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
# What only the tests use: mkfs.btrfs (btrfs-progs) for the lock's test on btrfs,
# mount and losetup (mount) for its loop device; for the message boxes' run with a
# screen reader, an X display (xvfb), a session bus (dbus-run-session in dbus-daemon),
# the screen readers' bus (at-spi2-core) and gdbus (libglib2.0-bin) to set it up.
bash scripts/setup.sh btrfs-progs mount xvfb dbus-daemon at-spi2-core libglib2.0-bin
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
