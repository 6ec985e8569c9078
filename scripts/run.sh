#!/usr/bin/env bash
# Fresh-machine set-up, then the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
exec ./build/app/lumowin
