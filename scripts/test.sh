#!/usr/bin/env bash
# Builds Zephalin and runs every test: unit, end-to-end (the real program on Xvfb with
# openbox), the profile engine against Wine's profile calls and under a fuzzer, the Windows
# product's tests under Wine and the same end-to-end tests against it, and the unit tests
# again under the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs=$(nproc)

# Zephalin for Windows, cross-built, its tests under Wine. First: the Linux build runs the
# end-to-end tests against its Zephalin.exe too, and a palette file across the two products.
cmake --preset windows
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"

cmake --preset linux -DZEPHALIN_BUILD_TESTS=ON -DZEPHALIN_BUILD_BENCH=ON \
  -DZEPHALIN_WINDOWS_EXE="$PWD/build/windows/bin/Zephalin.exe"
cmake --build --preset linux -j "$jobs"
ctest --preset linux -j "$jobs"

cmake --preset asan -DZEPHALIN_BUILD_QT=OFF
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs" -L unit
