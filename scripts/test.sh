#!/usr/bin/env bash
# Builds Zephalin and runs every test: unit, end-to-end (the real program on Xvfb with
# openbox), the profile engine against Wine's profile calls and under a fuzzer, the Windows
# product's tests under Wine and the same end-to-end tests against it, clang-format over the
# tree and clang-tidy over the Linux build and the Windows sources, a build with clang and its
# unit tests, and the unit and Linux end-to-end tests under the address and undefined-behaviour
# sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

# The program's logic, the control model and the platform interface include only each other and
# the standard library: no toolkit or OS header, no _WIN32 switch.
if grep -rnP '^\s*#\s*(include\s*+(?!<[a-z_]+>|"(app|color|palette|zoom|common|forms|platform(/profile)?)/\w+\.h")|(el)?if.*\b_WIN32\b)' \
  src/app src/color src/palette src/zoom src/common src/forms/*.h src/forms/*.cpp src/platform/*.h; then
  echo "test.sh: the lines above put a toolkit or OS header into the logic" >&2
  exit 1
fi

# The Unicode tables in the tree are what their generators make of the pinned Unicode files.
scripts/generate-case-fold.py --check
scripts/generate-decomposition.py --check
jobs=$(nproc)

# Zephalin for Windows, cross-built, its tests under Wine. First: the Linux build runs the
# end-to-end tests against its Zephalin.exe too, and a palette file across the two products.
cmake --preset windows
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"

cmake --preset linux -DZEPHALIN_BUILD_TESTS=ON -DZEPHALIN_BUILD_BENCH=ON \
  -DZEPHALIN_WINDOWS_EXE="$PWD/build/windows/bin/Zephalin.exe"
cmake --build --preset linux -j "$jobs"
# The Linux end-to-end tests run once, under the sanitizers below.
ctest --preset linux -j "$jobs" -LE '^e2e$'
# Root writes where permission bits stop everyone else: the tests that need them run as nobody.
[[ $(id -u) -ne 0 ]] || scripts/unprivileged-tests.sh build/linux/tests/zephalin_unit_tests
scripts/lint.sh --format build/linux

# Once more with clang, whose warnings differ from GCC's: every target, and the unit tests.
cmake --preset clang
cmake --build --preset clang -j "$jobs"
ctest --preset clang -j "$jobs"

cmake --preset asan -DZEPHALIN_BUILD_QT=ON
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs" -L '^(unit|e2e)$'
