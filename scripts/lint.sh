#!/usr/bin/env bash
# The tree keeps its own house rules: the committed .clang-tidy over a Linux build, and with
# --format the committed .clang-format too.
#   scripts/lint.sh [--format] [linux build dir with compile_commands.json]
set -euo pipefail
cd "$(dirname "$0")/.."
format=false
if [[ ${1:-} == --format ]]; then
  format=true
  shift
fi
build=${1:-build/linux}
if $format; then
  mapfile -t sources < <(git ls-files '*.cpp' '*.h')
  # With no files clang-format reads its standard input, and passes.
  if [[ ${#sources[@]} -eq 0 ]]; then
    echo "lint.sh: git lists no sources to check against .clang-format" >&2
    exit 1
  fi
  clang-format --dry-run -Werror "${sources[@]}"
fi
# GCC-only warning flags mean nothing to clang, and clang's -Wconversion takes in sign changes,
# which GCC leaves to -Wsign-conversion (the product's code has it, the tests do not): the
# compiler's warnings are the build's to judge. The Windows sources are not in the Linux build.
run-clang-tidy -quiet -p "$build" -j "$(nproc)" -extra-arg=-Wno-unknown-warning-option \
  -extra-arg=-Wno-sign-conversion \
  "$PWD/(src|tests|bench)/" >"$build/clang-tidy.log" 2>&1 || {
  grep -E 'error:|warning:' "$build/clang-tidy.log" | sort -u >&2
  echo "lint.sh: clang-tidy found the above; all of it is in $build/clang-tidy.log" >&2
  exit 1
}
