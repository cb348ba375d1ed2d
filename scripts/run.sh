#!/usr/bin/env bash
# Builds Zephalin for Linux/X11 and starts it on the current X display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake --preset linux -DZEPHALIN_BUILD_TESTS=OFF -DZEPHALIN_BUILD_BENCH=OFF >/dev/null
cmake --build --preset linux --target zephalin
exec build/linux/bin/zephalin
