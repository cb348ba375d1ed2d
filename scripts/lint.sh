#!/usr/bin/env bash
# The tree keeps its own house rules: the committed .clang-tidy over a Linux build and over the
# Windows sources of a Windows build, and with --format the committed .clang-format too.
#   scripts/lint.sh [--format] [linux build dir] [windows build dir]
# Both build directories need their compile_commands.json (default build/linux, build/windows).
set -euo pipefail
cd "$(dirname "$0")/.."
format=false
if [[ ${1:-} == --format ]]; then
  format=true
  shift
fi
build=${1:-build/linux}
windows=${2:-build/windows}
for dir in "$build" "$windows"; do
  if [[ ! -f $dir/compile_commands.json ]]; then
    echo "lint.sh: no $dir/compile_commands.json; configure that build first" >&2
    exit 1
  fi
done
if $format; then
  mapfile -t sources < <(git ls-files '*.cpp' '*.h')
  # With no files clang-format reads its standard input, and passes.
  if [[ ${#sources[@]} -eq 0 ]]; then
    echo "lint.sh: git lists no sources to check against .clang-format" >&2
    exit 1
  fi
  clang-format --dry-run -Werror "${sources[@]}"
fi

# clang-tidy over one build's files (regular expressions of paths), its log in that build.
tidy() {
  local dir=$1
  shift
  run-clang-tidy -quiet -p "$dir" -j "$(nproc)" "$@" >"$dir/clang-tidy.log" 2>&1 || {
    grep -E 'error:|warning:' "$dir/clang-tidy.log" | sort -u >&2
    echo "lint.sh: clang-tidy found the above; all of it is in $dir/clang-tidy.log" >&2
    exit 1
  }
}

# GCC-only warning flags mean nothing to clang, and clang's -Wconversion takes in sign changes,
# which GCC leaves to -Wsign-conversion (the product's code has it, the tests do not): the
# compiler's warnings are the build's to judge.
quiet_flags=(-extra-arg=-Wno-unknown-warning-option -extra-arg=-Wno-sign-conversion)
tidy "$build" "${quiet_flags[@]}" "$PWD/(src|tests|bench)/"

# The Windows build's own files, and the shared ones with a Windows branch; the rest the Linux
# build has checked. Clang finds MinGW's C headers itself but not its compiler's C++ library.
files_of() {
  grep -o '"file": "[^"]*"' "$1/compile_commands.json" | cut -d'"' -f4 |
    grep -E "^$PWD/(src|tests|bench)/" | sort -u
}
mapfile -t windows_files < <({
  comm -23 <(files_of "$windows") <(files_of "$build")
  comm -12 <(files_of "$windows") <(files_of "$build") | xargs -r grep -l '\b_WIN32\b'
} | sed 's/^/^/; s/$/$/')
mingw_flags=(-extra-arg-before=--target=x86_64-w64-mingw32 -extra-arg-before=-nostdinc++)
while read -r dir; do
  mingw_flags+=("-extra-arg-before=-isystem$dir")
done < <(x86_64-w64-mingw32-g++-posix -E -x c++ -v - </dev/null 2>&1 |
  sed -n '/<\.\.\.> search starts/,/End of search/p' | grep '/include/c++')
tidy "$windows" "${mingw_flags[@]}" "${quiet_flags[@]}" "${windows_files[@]}"
