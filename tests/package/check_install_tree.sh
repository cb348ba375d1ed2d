#!/usr/bin/env bash
# Checks what an install tree gives the desktop: the AppStream metainfo (appstreamcli: no error,
# warning or info, and a release of this version), the desktop entry it launches
# (desktop-file-validate: not even a hint), and the scalable icon, drawn at each PNG size and
# compared with that PNG pixel for pixel.
#
#   check_install_tree.sh ROOT VERSION   (ROOT holds usr/share/..., as a .deb or DESTDIR has it)
set -euo pipefail
root=$1
version=$2
share=$root/usr/share
fail() { printf 'check_install_tree: FAILED: %s\n' "$*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

shopt -s nullglob
metainfo=("$share"/metainfo/*.metainfo.xml)
[[ ${#metainfo[@]} -eq 1 ]] || fail "not one metainfo file in $share/metainfo: ${metainfo[*]}"
id=$(basename "${metainfo[0]}" .metainfo.xml)
appstreamcli validate --no-net --explain "${metainfo[0]}" > "$work/appstream" ||
  fail "appstreamcli validate: $(cat "$work/appstream")"
cat "$work/appstream"
grep -E '^(E|W|I):' "$work/appstream" > /dev/null && fail "AppStream has more to say"
grep -E "<release version=\"$version\" date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\"" "${metainfo[0]}" \
  > /dev/null || fail "the metainfo has no dated release $version"
grep "<launchable type=\"desktop-id\">$id.desktop</launchable>" "${metainfo[0]}" > /dev/null ||
  fail "the metainfo launches no $id.desktop"

desktop=$share/applications/$id.desktop
[[ -f $desktop ]] || fail "no $id.desktop beside the metainfo"
hints=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $hints"
[[ -z $hints ]] || fail "desktop-file-validate: $hints"
icon=$(sed -n 's/^Icon=//p' "$desktop")
echo "$id.desktop is valid; its icon is $icon"

icons=$share/icons/hicolor
svg=$icons/scalable/apps/$icon.svg
[[ -f $svg ]] || fail "no scalable $icon.svg"
pngs=("$icons"/*/apps/"$icon".png)
[[ ${#pngs[@]} -gt 0 ]] || fail "no PNG $icon.png to compare the SVG with"
for png in "${pngs[@]}"; do
  side=$(identify -format %w "$png")
  rsvg-convert -w "$side" -h "$side" "$svg" -o "$work/svg.png"
  differ=$(compare -metric AE "$png" "$work/svg.png" null: 2>&1) || true
  echo "${side}x$side: $differ pixels differ"
  [[ $differ == 0 ]] || fail "the SVG drawn at $side pixels differs from $png"
done
echo "check_install_tree: passed"
