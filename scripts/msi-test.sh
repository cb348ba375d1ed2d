#!/usr/bin/env bash
# Tries the Windows installer as a user would, under Wine in a fresh prefix on an X server of its
# own: installs it without a dialog, starts Zephalin through its Start Menu shortcut, closes it,
# installs the same version again, lets a later version replace it while Zephalin runs, and
# uninstalls it, checking after each step what is on disk and in the installed-programs list.
#
#   scripts/msi-test.sh [BUILD_DIR]      (default build/windows; builds the MSI there)
#
# Run by scripts/package-test.sh. ZEPHALIN_KEEP_PREFIX=1 keeps the Wine prefix it made.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/windows}
started=$SECONDS
step() { printf '\n== MSI: %s (%ds)\n' "$*" $((SECONDS - started)); }
fail() { printf 'msi-test: FAILED: %s\n' "$*" >&2; exit 1; }

scripts/install-deps.sh package
step "Building the MSI in $build"
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake --preset windows -B "$build"
fi
cmake --build "$build" --target msi zip
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
msi=$build/Zephalin-$version-win64.msi
[[ -f $msi ]] || fail "no $msi"
msi=$(realpath "$msi")
cmake -E tar tf "$build/Zephalin-$version-win64.zip" | grep -x LICENSE.txt > /dev/null ||
  fail "the zip has no LICENSE.txt"

# Wine grants every right, so only the package itself can show that it asks for none: no
# ALLUSERS (a per-user install), and the summary's word count saying "no elevation needed".
msiinfo export "$msi" Property | grep '^ALLUSERS' && fail "the MSI installs for all users"
word_count=$(msiinfo suminfo "$msi" | sed -n 's/^Source: \([0-9]*\).*/\1/p')
((word_count & 8)) || fail "the MSI asks for administrator rights (word count '$word_count')"
echo "a per-user package that needs no elevation (word count $word_count)"

wine=$(sed -n 's/^ZEPHALIN_WINE:FILEPATH=//p' "$build/CMakeCache.txt")
[[ -x $wine ]] || fail "no Wine in $build/CMakeCache.txt"
wineserver=$(dirname "$wine")/wineserver
work=$(mktemp -d /tmp/zephalin-msi-test.XXXXXX)
pids=()
cleanup() {
  WINEPREFIX=$work/prefix "$wineserver" -k 2>/dev/null || true
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [[ ${ZEPHALIN_KEEP_PREFIX:-0} == 1 ]]; then echo "The Wine prefix is kept in $work/prefix"
  else rm -rf "$work"; fi
}
trap cleanup EXIT

step "The images of Zephalin.exe's icon"
# One icon resource an image, each of the same design at its own size: none is stretched.
wrestool -l "$build/bin/Zephalin.exe" | grep -- '--type=3 '
wrestool -x --type=group_icon -o "$work/icon.ico" "$build/bin/Zephalin.exe"
sizes=$(icotool -l "$work/icon.ico" |
        sed -n 's/.* --width=\([0-9]*\) --height=\([0-9]*\) .*/\1x\2/p' | tr '\n' ' ')
echo "icon images: $sizes"
[[ $sizes == "16x16 20x20 24x24 32x32 48x48 256x256 " ]] || fail "the icon's images are $sizes"
[[ $(wrestool -l "$build/bin/Zephalin.exe" | grep -c -- '--type=3 ') -eq 6 ]] ||
  fail "the icon's images are not one resource each"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(cat "$work/display")
# No Mono or Gecko, and no menu entries on the host for the shortcut.
export WINEPREFIX=$work/prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Wine's own programs end their lines with CR LF.
in_wine() { "$wine" "$@" 2>> "$work/wine.log" | tr -d '\r'; }

step "A fresh Wine prefix"
in_wine wineboot -i > /dev/null
"$wineserver" -w
user_dir=$WINEPREFIX/drive_c/users/$(id -un)
programs=$user_dir/AppData/Local/Programs/Zephalin
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Zephalin.lnk"
data=$user_dir/AppData/Roaming/Zephalin

# The installed-programs entries named Zephalin, as "version|publisher", one a line.
installed() {
  local code
  for code in $(in_wine uninstaller --list | sed -n 's/^\({[0-9A-F-]*}\)|||Zephalin$/\1/p'); do
    local key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code"
    local entry
    entry=$(in_wine reg query "$key" 2> /dev/null ||
            in_wine reg query "${key/HKLM/HKCU}" 2> /dev/null || true)
    printf '%s|%s\n' "$(awk '$1 == "DisplayVersion" { print $3 }' <<< "$entry")" \
      "$(sed -n 's/^ *Publisher *REG_SZ *//p' <<< "$entry")"
  done
}
msiexec() {
  local status=0
  in_wine msiexec "$@" /qn || status=$?
  "$wineserver" -w
  return "$status"
}

step "msiexec /i $(basename "$msi") /qn"
msiexec /i "$msi" || fail "msiexec /i exited with $?"
for file in Zephalin.exe ColorName.ini LICENSE.txt Installed.txt; do
  [[ -f $programs/$file ]] || fail "no $file in $programs"
done
cmp "$programs/Zephalin.exe" "$build/bin/Zephalin.exe" || fail "the installed Zephalin.exe differs"
[[ -f $shortcut ]] || fail "no Start Menu shortcut at $shortcut"
entries=$(installed)
echo "installed programs: $entries"
[[ $entries == "$version|The Zephalin authors" ]] || fail "the installed-programs list has '$entries'"

# Starts Zephalin through its Start Menu shortcut and sets window to its window.
start_zephalin() {
  in_wine start /unix "$shortcut"
  window=
  for _ in $(seq 300); do
    window=$(xwininfo -root -tree | awk '/"Zephalin Ver\./ && !found { print $1; found = 1 }')
    [[ -n $window ]] && xwininfo -id "$window" | grep 'Map State: IsViewable' > /dev/null && break
    window=
    sleep 0.1
  done
  [[ -n $window ]] || fail "no Zephalin window appeared; Wine said: $(tail -20 "$work/wine.log")"
  xwininfo -id "$window" | grep -E 'Window id|Width|Height'
}
# Closes it as the close box does (WM_CLOSE) and waits until every Wine process has ended.
close_zephalin() {
  in_wine taskkill /im Zephalin.exe
  for _ in $(seq 100); do xwininfo -id "$window" > /dev/null 2>&1 || break; sleep 0.1; done
  xwininfo -id "$window" > /dev/null 2>&1 && fail "the window is still there after WM_CLOSE"
  "$wineserver" -w
}

step "Starting Zephalin through its Start Menu shortcut"
[[ ! -e $data ]] || fail "$data is there before the first start"
start_zephalin
cmp "$data/ColorName.ini" "$programs/ColorName.ini" ||
  fail "the installed copy did not seed $data with the shipped colour names"

step "Closing it"
close_zephalin
[[ -f $data/ColorPalette.ini ]] || fail "closing wrote no palette to $data"
grep -q '^\[ColorPalette\]' "$data/ColorPalette.ini" || fail "$data/ColorPalette.ini has no palette"
[[ ! -e $programs/ColorPalette.ini ]] || fail "the installed copy wrote its palette beside itself"
# A palette the user saved, which nothing but the user may remove.
printf '[ColorPalette]\r\nPalette0=255\r\n' > "$data/ColorPalette_kept.ini"
ls -l "$data"

step "The same version again"
rm "$programs/LICENSE.txt"
status=0
msiexec /i "$msi" || status=$?
case $status in
  0) [[ -f $programs/LICENSE.txt ]] || fail "installing again neither refused nor repaired" ;;
  1638) echo "refused: this version is installed already" ;;
  *) fail "installing the same version again exited with $status" ;;
esac
[[ -f $programs/Zephalin.exe ]] || fail "installing again removed Zephalin.exe"
entries=$(installed)
[[ $entries == "$version|The Zephalin authors" ]] || fail "after the same version: '$entries'"
echo "exit status $status; installed programs: $entries"

step "A later version replaces it while Zephalin runs"
# The same package with the next patch number, the product code a later build would have, and
# a Zephalin.exe of other bytes (a tail after its image, which Windows does not load).
later=${version%.*}.$((${version##*.} + 1))
cp -r "$build/resources/msi" "$work/later"
product=$(sed -n 's/.*<Product Id="\([^"]*\)".*/\1/p' "$work/later/zephalin.wxs")
sed -i -e "s/$product/$(cat /proc/sys/kernel/random/uuid | tr a-f A-F)/" \
  -e "s/Version=\"$version\"/Version=\"$later\"/" "$work/later/zephalin.wxs"
printf 'Zephalin %s' "$later" >> "$work/later/Zephalin.exe"
(cd "$work/later" && wixl --arch x64 -o later.msi zephalin.wxs)
start_zephalin
rm -f "$data/ColorPalette.ini"
# Not through msiexec(): its wait for the prefix's processes would wait for Zephalin too.
status=0
in_wine msiexec /i "$work/later/later.msi" /qn || status=$?
# A Unix exit status keeps the low byte of Windows' 3010, "restart needed".
[[ $status -eq $((3010 % 256)) ]] && status=3010
echo "msiexec /i while Zephalin runs exited with $status"
[[ $status -eq 0 || $status -eq 3010 ]] || fail "installing $later while Zephalin runs: $status"
# Windows' installer asks a running program to close through the Restart Manager, which
# Zephalin answers by saving and closing, and starts the new version after. Wine's installer
# asks nothing (its Restart Manager does nothing), so the window stays, and the replacement
# of Zephalin.exe waits for a restart (3010): this shows only that the upgrade is safe.
if xwininfo -id "$window" > /dev/null 2>&1; then
  echo "Zephalin still runs: Wine's installer did not ask it to close"
  close_zephalin
else
  "$wineserver" -w
fi
[[ -f $data/ColorPalette.ini ]] || fail "the palette was not saved as Zephalin closed"
if [[ $status -eq 3010 ]]; then
  echo "the new Zephalin.exe waits for a restart; Wine's restart does the renames it left"
  in_wine wineboot -r > /dev/null
  "$wineserver" -w
fi
cmp "$programs/Zephalin.exe" "$work/later/Zephalin.exe" ||
  fail "after the upgrade the installed Zephalin.exe is not $later's"
entries=$(installed)
echo "installed programs: $entries"
[[ $entries == "$later|The Zephalin authors" ]] || fail "after installing $later: '$entries'"
start_zephalin
close_zephalin

step "msiexec /x /qn"
msiexec /x "$work/later/later.msi" || fail "msiexec /x exited with $?"
[[ ! -e $programs ]] || fail "uninstalling left $programs: $(ls -A "$programs")"
[[ ! -e $shortcut ]] || fail "uninstalling left the shortcut"
entries=$(installed)
[[ -z $entries ]] || fail "uninstalled, but the installed-programs list has '$entries'"
for file in ColorPalette.ini ColorPalette_kept.ini ColorName.ini; do
  [[ -f $data/$file ]] || fail "uninstalling removed the user's $file"
done
ls -l "$data"

step "Passed"
