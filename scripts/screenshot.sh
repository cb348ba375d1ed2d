#!/usr/bin/env bash
# Starts the built Zephalin on a private Xvfb with openbox, points at a colour, and saves a
# screenshot of its window: docs/zephalin.png (or the path given).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/zephalin.png}
program=${ZEPHALIN_PROGRAM:-build/linux/bin/zephalin}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp >"$work/xvfb.log" 2>&1 &
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
sleep 0.5
# A warm background, so the rows have a colour to show.
xsetroot -solid '#ff8040' 2>/dev/null || true

cp "$program" "$work/zephalin"
"$work/zephalin" >"$work/zephalin.log" 2>&1 &
for _ in $(seq 100); do
  id=$(xwininfo -root -tree 2>/dev/null | awk '/"Zephalin Ver\./ {print $1}' | head -n 1 || true)
  [[ -n ${id:-} ]] && break
  sleep 0.1
done
[[ -n ${id:-} ]] || { echo "no Zephalin window" >&2; cat "$work/zephalin.log" >&2; exit 1; }
xdotool mousemove 900 600 2>/dev/null || true
sleep 1
mkdir -p "$(dirname "$out")"
import -frame -window "$id" "$out"
echo "$out"
