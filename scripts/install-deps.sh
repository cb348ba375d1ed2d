#!/usr/bin/env bash
# Installs the Debian packages that a role needs: "run" (build and start Zephalin), "test"
# (build it and run every test) or "package" (that and scripts/package-test.sh). Asks no
# registry when everything is there already.
set -euo pipefail

role=${1:-run}
packages=(cmake ninja-build g++ pkg-config qt6-base-dev libx11-dev libpipewire-0.3-dev
          fonts-ipafont-gothic)
if [[ $role == test || $role == package ]]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev libxtst-dev xvfb openbox x11-utils
             xauth imagemagick x11-xserver-utils xdotool libsm-dev xserver-xorg-core
             xserver-xorg-video-dummy fonts-dejavu-core
             appstream desktop-file-utils librsvg2-bin git python3
             g++-mingw-w64-x86-64-posix wine64 clang-14 libclang-rt-14-dev clang-tidy clang-format
             mutter xwayland pipewire wireplumber xdg-desktop-portal xdg-desktop-portal-gnome
             dbus-user-session dbus-daemon libglib2.0-bin qt6-wayland
             at-spi2-core libatspi2.0-dev dbus-bin)
fi

if [[ $role == package ]]; then
  packages+=(debootstrap dpkg-dev wmctrl lintian wixl msitools icoutils faketime)
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ $status == installed ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
