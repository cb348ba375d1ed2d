#!/bin/sh
# Runs a command on a private Xvfb (96 dpi, the display number chosen by the server itself)
# with openbox managing its windows (Wine waits for a window manager when it unmaps one),
# then ends the Wine processes of $WINEPREFIX, which are bound to that display.
set -u
dir=$(mktemp -d) || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
tries=0
until [ -s "$dir/display" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 200 ] || ! kill -0 "$server" 2>/dev/null; then
    cat "$dir/log" >&2
    kill "$server" 2>/dev/null
    rm -rf "$dir"
    exit 1
  fi
  sleep 0.05
done
DISPLAY=:$(cat "$dir/display")
export DISPLAY
openbox --sm-disable >"$dir/openbox.log" 2>&1 &
manager=$!
"$@"
status=$?
wineserver=$(dirname "$(command -v "$1")")/wineserver
[ -x "$wineserver" ] && "$wineserver" -k 2>/dev/null
kill "$manager" "$server" 2>/dev/null
wait "$manager" "$server" 2>/dev/null
rm -rf "$dir"
exit "$status"
