#!/usr/bin/env bash
# Builds every artefact twice, from two copies of the source in directories of other names and
# depths, under other umasks, at one SOURCE_DATE_EPOCH, and checks that each pair is the same
# byte for byte: the Debian package (with Debian's own compiler flags), Zephalin.exe, the zip
# and the MSI. On a difference it shows what differs (diffoscope, when installed).
#
#   scripts/reproducible-test.sh        (run by scripts/package-test.sh; needs dpkg-dev, wixl)
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
step() { printf '\n== reproducible: %s (%ds)\n' "$*" $((SECONDS - started)); }
fail() { printf 'reproducible-test: FAILED: %s\n' "$*" >&2; exit 1; }

SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2> /dev/null || date +%s)
export SOURCE_DATE_EPOCH
work=$(mktemp -d /tmp/zephalin-reproducible.XXXXXX)
trap 'status=$?; if [[ $status -eq 0 ]]; then rm -rf "$work"; else echo "kept $work" >&2; fi' EXIT
copies=("$work/one/zephalin" "$work/two/deeper/zephalin-source")
umasks=(022 002)
version=$(sed -n 's/^project(Zephalin VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)

# What git has, committed or not, and nothing of any build.
copy_source() {
  mkdir -p "$1"
  git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$1"
}

build_copy() (
  cd "$1"
  umask "$2"
  # dpkg-buildflags maps the directory it is run in, as Debian's build of a package does.
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -S . -B build/debian -G Ninja -DCMAKE_BUILD_TYPE=None -DZEPHALIN_BUILD_TESTS=OFF \
    -DZEPHALIN_BUILD_BENCH=OFF > configure.log
  cmake --build build/debian --target zephalin zephalin_theme_icons zephalin_package_files \
    > build.log
  # CPack gives the members of the .deb the modes its own files get from the umask.
  (cd build/debian && umask 022 && cpack --config CPackConfig.cmake -G DEB > cpack.log)
  cmake --preset windows -DZEPHALIN_BUILD_TESTS=OFF >> configure.log
  cmake --build build/windows --target zip msi >> build.log
)

for i in 0 1; do
  step "Building in ${copies[i]} (umask ${umasks[i]})"
  copy_source "${copies[i]}"
  build_copy "${copies[i]}" "${umasks[i]}" || fail "the build in ${copies[i]}: $(tail -20 "${copies[i]}/build.log")"
done

artefacts=("build/debian/zephalin_${version}_${arch}.deb" build/windows/bin/Zephalin.exe
           "build/windows/Zephalin-$version-win64.zip" "build/windows/Zephalin-$version-win64.msi")
differ=()
step "Comparing at SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH"
for artefact in "${artefacts[@]}"; do
  one=${copies[0]}/$artefact
  two=${copies[1]}/$artefact
  [[ -f $one && -f $two ]] || fail "no $artefact in both builds"
  if cmp -s "$one" "$two"; then
    printf '%-40s the same, %d bytes, sha256 %s\n' "$(basename "$artefact")" "$(stat -c %s "$one")" \
      "$(sha256sum < "$one" | cut -c1-16)"
  else
    echo "$(basename "$artefact") differs: $(cmp "$one" "$two" | head -1)"
    if command -v diffoscope > /dev/null; then diffoscope "$one" "$two" | head -60 || true; fi
    differ+=("$(basename "$artefact")")
  fi
done
[[ ${#differ[@]} -eq 0 ]] || fail "not the same from two builds: ${differ[*]}"
step "Passed"
