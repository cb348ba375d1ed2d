#!/usr/bin/env bash
# Runs a command inside a headless GNOME Wayland session of its own: a private session bus,
# PipeWire, WirePlumber, mutter with one virtual monitor and Xwayland, and the desktop portal
# with its GNOME backend (activated by the bus). Everything started here ends with it.
# Usage: gnome_session.sh COMMAND [ARG...]
set -euo pipefail

for program in dbus-run-session dbus-daemon pipewire wireplumber mutter Xwayland gdbus; do
  if ! command -v "$program" >/dev/null; then
    echo "SKIP: $program is not installed (scripts/install-deps.sh test installs it)" >&2
    exit 77
  fi
done
if [[ ! -x /usr/libexec/xdg-desktop-portal || ! -x /usr/libexec/xdg-desktop-portal-gnome ]]; then
  echo "SKIP: xdg-desktop-portal or its GNOME backend is not installed" >&2
  exit 77
fi

if [[ ${ZEPHALIN_IN_GNOME_SESSION:-} != 1 ]]; then
  root=$(mktemp -d "${TMPDIR:-/tmp}/zephalin-gnome.XXXXXX")
  # The document portal mounts a file system in the runtime directory, and the services the
  # bus started may still be writing while they end.
  cleanup() {
    fusermount3 -u -z "$root/runtime/doc" 2>/dev/null || true
    for _ in 1 2 3 4 5; do rm -rf "$root" 2>/dev/null && break; sleep 0.2; done
    return 0
  }
  trap cleanup EXIT
  mkdir -p "$root"/{home,config,data,cache,state,runtime}
  chmod 700 "$root/runtime"
  # Services that the bus starts inherit its environment, so all of it is set first.
  export HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data \
    XDG_CACHE_HOME=$root/cache XDG_STATE_HOME=$root/state XDG_RUNTIME_DIR=$root/runtime \
    XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME ZEPHALIN_IN_GNOME_SESSION=1
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
  status=0
  dbus-run-session -- "$0" "$@" || status=$?
  exit "$status"
fi

pids=()
stop() {
  set +e
  local pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # The portal and its backend were started by the bus, which ends after this script.
}
trap stop EXIT

log=$XDG_RUNTIME_DIR/session.log
# No system bus here; a private stand-in keeps the desktop's login lookups quiet.
dbus-daemon --session --address="unix:path=$XDG_RUNTIME_DIR/system-bus" --nofork >>"$log" 2>&1 &
pids+=($!)
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/system-bus
pipewire >>"$log" 2>&1 &
pids+=($!)
deadline=$((SECONDS + 60))
# WirePlumber and mutter give up on a PipeWire that is not listening yet, as on a slow machine.
until [[ -S $XDG_RUNTIME_DIR/pipewire-0 ]]; do
  if ((SECONDS >= deadline)) || ! kill -0 "${pids[1]}" 2>/dev/null; then
    echo "PipeWire did not start; the session's log:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
wireplumber >>"$log" 2>&1 &
pids+=($!)
mutter --headless --wayland --virtual-monitor 1280x1024 >>"$log" 2>&1 &
pids+=($!)

until gdbus introspect --session -d org.gnome.Mutter.ScreenCast -o /org/gnome/Mutter/ScreenCast \
  >/dev/null 2>&1; do
  if ((SECONDS >= deadline)) || ! kill -0 "${pids[3]}" 2>/dev/null; then
    echo "the compositor did not start; its log:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
export WAYLAND_DISPLAY=wayland-0
dbus-update-activation-environment WAYLAND_DISPLAY DBUS_SYSTEM_BUS_ADDRESS XDG_SESSION_TYPE \
  XDG_CURRENT_DESKTOP

# Mutter names the X display of its Xwayland in its log; the first X client starts the server.
until display=$(grep -o -m1 'Using public X11 display :[0-9]*' "$log" | grep -o ':[0-9]*$'); do
  if ((SECONDS >= deadline)); then echo "no X display from the compositor" >&2; exit 1; fi
  sleep 0.1
done
export DISPLAY=$display
# X clients need the key mutter gave its Xwayland.
XAUTHORITY=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name '.mutter-Xwaylandauth.*' | head -n 1)
export XAUTHORITY
dbus-update-activation-environment DISPLAY XAUTHORITY
status=0
"$@" || status=$?
[[ $status -eq 0 ]] || { echo "--- session log" >&2; tail -n 50 "$log" >&2; }
exit "$status"
