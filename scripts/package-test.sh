#!/usr/bin/env bash
# Builds the Debian package and checks it as Debian would: lintian, then
# tests/package/check_install_tree.sh (AppStream, the desktop entry, the scalable icon). Then
# tries it as a user would: installs it with apt into a fresh Debian 12 (debootstrap), starts it
# as an ordinary user on an X server of its own, checks that its window appears, closes the
# window through the window manager, and checks that the palette was written to the user's
# ~/.config/zephalin. Then scripts/msi-test.sh tries the Windows installer under Wine, and last
# scripts/reproducible-test.sh builds every artefact twice and compares the bytes.
#
#   scripts/package-test.sh [BUILD_DIR [WINDOWS_BUILD_DIR]]
#                           (default build/linux and build/windows; needs root, or sudo)
#
# Needs the network to reach Debian's archive, and a few minutes. ZEPHALIN_KEEP_ROOT=1 keeps
# the Debian root it made, for a look inside afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $(id -u) -ne 0 ]]; then exec sudo "$0" "$@"; fi

build=${1:-build/linux}
windows_build=${2:-build/windows}
started=$SECONDS
step() { printf '\n== %s (%ds)\n' "$*" $((SECONDS - started)); }
fail() { printf 'package-test: FAILED: %s\n' "$*" >&2; exit 1; }

step "Host packages"
scripts/install-deps.sh package

step "Building the package in $build"
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DZEPHALIN_BUILD_TESTS=OFF -DZEPHALIN_BUILD_BENCH=OFF
fi
cmake --build "$build" --target zephalin zephalin_theme_icons zephalin_package_files
(cd "$build" && cpack --config CPackConfig.cmake -G DEB)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb=$build/zephalin_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "cpack made no $deb"
dpkg-deb --field "$deb" Package Version Section Depends Recommends

work=$(mktemp -d /tmp/zephalin-package-test.XXXXXX)
root=$work/root
pids=()
mounts=()
cleanup() {
  local pid mount
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount "${mounts[i]}" || umount -l "${mounts[i]}"; done
  for mount in "${mounts[@]}"; do
    # Never delete through a mount that is still there: it would reach the host's files.
    if mountpoint -q "$mount"; then echo "package-test: $mount is still mounted; left $work" >&2; return; fi
  done
  if [[ ${ZEPHALIN_KEEP_ROOT:-0} == 1 ]]; then echo "The Debian root is kept in $root"
  else rm -rf --one-file-system "$work"; fi
}
trap cleanup EXIT
bind() {
  mkdir -p "$2"
  mount "${@:3}" "$1" "$2"
  mounts+=("$2")
}

step "lintian"
lintian --version
lintian --fail-on error,warning --display-info "$deb" || fail "lintian has errors or warnings"

step "What the package gives the desktop: metainfo, desktop entry, icons"
dpkg-deb -x "$deb" "$work/unpacked"
tests/package/check_install_tree.sh "$work/unpacked" "$version"

step "A fresh Debian 12 in $root"
debootstrap --variant=minbase bookworm "$root" > "$work/debootstrap.log" 2>&1 ||
  { tail -20 "$work/debootstrap.log" >&2; fail "debootstrap"; }
cp /etc/resolv.conf "$root/etc/resolv.conf"
bind proc "$root/proc" -t proc
bind /dev "$root/dev" --bind

step "Installing $(basename "$deb") with apt, without recommended packages"
# Only what the package depends on, so that a missing dependency shows.
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
in_root apt-get update -q
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  "/tmp/$(basename "$deb")"
in_root dpkg -s zephalin | grep -E '^(Status|Version):'

step "An ordinary user and an X server"
echo "tester:x:1000:1000::/home/tester:/bin/sh" >> "$root/etc/passwd"
echo "tester:x:1000:" >> "$root/etc/group"
install -d -o 1000 -g 1000 -m 0755 "$root/home/tester"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 3> "$work/display" \
  2> "$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
display=:$(cat "$work/display")
export DISPLAY=$display
# The program in the root reaches the host's X server through its socket.
bind /tmp/.X11-unix "$root/tmp/.X11-unix" --bind
openbox --sm-disable > "$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep window > /dev/null && break; sleep 0.1; done
xprop -root _NET_SUPPORTING_WM_CHECK | grep window > /dev/null || fail "openbox did not take the display"
# openbox names itself on the root before it handles map requests, and drops the ones that come
# too early: show a probe window until one is managed.
managed=
for _ in $(seq 20); do
  xmessage probe &
  probe=$!
  for _ in $(seq 10); do
    xprop -root _NET_CLIENT_LIST 2>/dev/null | grep 0x > /dev/null && managed=yes && break
    sleep 0.1
  done
  kill "$probe"
  wait "$probe" 2>/dev/null || true
  [[ -n $managed ]] && break
done
[[ -n $managed ]] || fail "openbox does not manage new windows"

step "Starting zephalin as tester on $display"
chroot --userspec=1000:1000 "$root" env -i HOME=/home/tester USER=tester LOGNAME=tester \
  PATH=/usr/bin:/bin LANG=C.UTF-8 DISPLAY="$display" zephalin > "$work/zephalin.log" 2>&1 &
program=$!
pids+=("$program")
window=
for _ in $(seq 200); do
  window=$(xwininfo -root -tree | awk '/"Zephalin Ver\./ && !found { print $1; found = 1 }')
  [[ -n $window ]] && xwininfo -id "$window" | grep 'Map State: IsViewable' > /dev/null && break
  window=
  sleep 0.1
done
[[ -n $window ]] || fail "no Zephalin window appeared; its output: $(cat "$work/zephalin.log")
the windows: $(xwininfo -root -children)"
xwininfo -id "$window" | grep -E 'Window id|Width|Height|Map State'
xprop -id "$window" WM_CLASS _NET_WM_NAME _NET_WM_STATE

data=$root/home/tester/.config/zephalin
[[ -d $data ]] || fail "no $data"
[[ $(stat -c '%a %u' "$data") == "700 1000" ]] || fail "$data is $(stat -c '%a %u' "$data")"
cmp "$data/ColorName.ini" "$root/usr/share/zephalin/ColorName.ini" ||
  fail "the user's ColorName.ini is not the shipped one"

[[ ! -e $data/ColorPalette.ini ]] || fail "the palette was written before the window closed"

step "Closing the window through the window manager"
wmctrl -i -c "$window"
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && fail "zephalin is still running after its window was closed"
status=0
wait "$program" || status=$?
[[ $status -eq 0 ]] || fail "zephalin exited with $status; its output: $(cat "$work/zephalin.log")"
[[ -f $data/ColorPalette.ini ]] || fail "closing wrote no $data/ColorPalette.ini"
[[ $(stat -c '%u' "$data/ColorPalette.ini") == 1000 ]] || fail "ColorPalette.ini is not tester's"
grep -q '^\[ColorPalette\]' "$data/ColorPalette.ini" || fail "ColorPalette.ini has no palette"
in_root ls -la /home/tester/.config/zephalin

step "The Windows installer"
scripts/msi-test.sh "$windows_build"

step "Every artefact the same from two builds"
scripts/reproducible-test.sh

step "Passed"
