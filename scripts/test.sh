#!/usr/bin/env bash
# Fresh-machine set-up, then every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
# What only the tests use: mkfs.btrfs (btrfs-progs) for the lock's test on btrfs,
# mount and losetup (mount) for its loop device.
bash scripts/setup.sh btrfs-progs mount
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
