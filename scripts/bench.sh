#!/usr/bin/env bash
# Benchmarks Zephalin: the micro-benchmarks of bench/ (a tick, a name lookup, the profile
# engine, on the fake platform and on a real X server), then the whole program on Xvfb with
# openbox beside two peer colour pickers (gpick, gcolor3) and a bare Qt 6 window of the same
# size. See BENCHMARKS.md for what each figure is.
#
#   scripts/bench.sh [--micro-only | --program-only] [--runs N] [--idle SECONDS]
#
# Builds in $BENCH_BUILD_DIR (default build/bench, Release). About two minutes after the
# first build.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build/bench}
runs=15
idle=30
micro=1
program=1
while [[ $# -gt 0 ]]; do
  case $1 in
    --micro-only) program=0 ;;
    --program-only) micro=0 ;;
    --runs) runs=$2; shift ;;
    --idle) idle=$2; shift ;;
    *) echo "usage: $0 [--micro-only | --program-only] [--runs N] [--idle SECONDS]" >&2; exit 2 ;;
  esac
  shift
done

# ---------------------------------------------------------------------------------------------
# Packages: the test set (compilers, Qt, Google Benchmark, Xvfb, openbox), and the tools and
# peers of this script. Asks no registry when everything is there already.
"$root/scripts/install-deps.sh" test
packages=(hyperfine time gpick gcolor3 dbus-daemon)
missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ $status == installed ]] || missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  echo "Installing: ${missing[*]}" >&2
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
    "${missing[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target zephalin zephalin_bench zephalin_startup_probe \
  zephalin_bare_qt_window

machine() {
  echo "Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')," \
    "$(awk '/MemTotal/ {printf "%.1f GiB RAM", $2 / 1048576}' /proc/meminfo);" \
    "$(uname -sr); load $(cut -d' ' -f1-3 /proc/loadavg)"
}
machine

# ---------------------------------------------------------------------------------------------
if [[ $micro -eq 1 ]]; then
  echo
  echo "== Micro-benchmarks (Google Benchmark; medians of 5 repetitions)"
  "$build/bench/zephalin_bench" --benchmark_min_time=0.3 2>&1 |
    grep -v -e '_mean ' -e '_stddev ' -e '_cv ' -e 'built as DEBUG'
fi
[[ $program -eq 1 ]] || exit 0

# ---------------------------------------------------------------------------------------------
# The whole program. Every program starts from the same environment: a fresh home, its own
# runtime directory, a session bus as on a desktop.
work=$(mktemp -d /tmp/zephalin-bench-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME SESSION_MANAGER
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
  dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 \
    3>"$work/bus.address" 4>"$work/bus.pid"
  pids+=("$(cat "$work/bus.pid")")
  DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus.address")
  export DBUS_SESSION_BUS_ADDRESS
fi

# Xvfb on a free display (it names it through -displayfd) with openbox; sets server_pid and
# DISPLAY in the caller's shell.
start_desktop() {
  local name=$1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 3>"$work/$name.display" \
    >"$work/$name.xvfb.log" 2>&1 &
  server_pid=$!
  pids+=("$server_pid")
  for _ in $(seq 200); do [[ -s $work/$name.display ]] && break; sleep 0.05; done
  if [[ ! -s $work/$name.display ]]; then
    echo "Xvfb did not start:" >&2
    cat "$work/$name.xvfb.log" >&2
    exit 1
  fi
  DISPLAY=:$(head -1 "$work/$name.display")
  export DISPLAY
  openbox >"$work/$name.openbox.log" 2>&1 &
  pids+=("$!")
  for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
}

# A portable copy, as a user unpacks it: the program and its name table, nothing else.
mkdir -p "$work/zephalin"
cp "$build/bin/zephalin" "$root/data/ColorName.ini" "$work/zephalin/"
probe=$build/bench/zephalin_startup_probe
bare=$build/bench/zephalin_bare_qt_window

# The root is filled with this colour and the pointer rests on it, far from every window.
color=3A7BD5
fill=D53A7B
# Rows 0 and 3 of the colour panel (right of their text), and the panel's own background
# between rows, in pixels of the inner area at 96 dpi.
zephalin_checks=(--expect "170,28" --expect "170,88" --differ "100,38")

declare -A mapped mapped_min shown shown_min idle_cpu server_cpu rss cycle

# Median and minimum of the numbers in a file, one a line; "-" when there are none.
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { if (!NR) print "-"; else printf "%.1f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
minimum() { sort -g "$1" | awk 'NR == 1 { printf "%.1f", $1 } END { if (!NR) print "-" }'; }
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p"; }

# One program's options for the probe: what it must show, and its command.
probe_args() {
  case $1 in
    zephalin) echo --pointer 1200,1000 "${zephalin_checks[@]}" -- "$work/zephalin/zephalin" ;;
    bare_qt) echo --fill "$fill" --expect 91,263 -- "$bare" "#$fill" ;;
    bare_qt_text) echo --fill "$fill" --expect 91,263 -- "$bare" "#$fill" --text ;;
    *) echo -- "$1" ;;
  esac
}
startup_programs=(zephalin bare_qt bare_qt_text gpick gcolor3)

echo
echo "== Start-up: $runs rounds after one warm-up round, each round one run of every program in"
echo "   turn (so that a slow moment of the machine costs them alike), on one Xvfb + openbox"
start_desktop startup
for round in $(seq 0 "$runs"); do
  for name in "${startup_programs[@]}"; do
    # shellcheck disable=SC2046
    line=$("$probe" --runs 1 --color "$color" --log "$work/$name.log" $(probe_args "$name") |
      grep '^RESULT')
    [[ $round -eq 0 ]] && continue
    value=$(field mapped_ms <<<"$line")
    [[ $value != -1.0 ]] && echo "$value" >>"$work/$name.mapped"
    value=$(field shown_ms <<<"$line")
    [[ $value != -1.0 ]] && echo "$value" >>"$work/$name.shown"
  done
  printf '.'
done
echo
for name in "${startup_programs[@]}"; do
  touch "$work/$name.mapped" "$work/$name.shown"
  mapped[$name]=$(median "$work/$name.mapped")
  mapped_min[$name]=$(minimum "$work/$name.mapped")
  shown[$name]=$(median "$work/$name.shown")
  shown_min[$name]=$(minimum "$work/$name.shown")
done

# The whole cycle as hyperfine sees it from outside: launch, first colour (or window) on the
# screen, SIGTERM, exit. A check on the probe's own clock, not a figure of its own.
echo
echo "== Start-up cycles through hyperfine (launch, shown, stopped), 5 runs each"
cycle_cmd() {
  # shellcheck disable=SC2046
  printf '%q ' "$probe" --runs 1 --color "$color" $(probe_args "$1")
}
hyperfine --style basic --warmup 1 --runs 5 --export-csv "$work/cycle.csv" \
  -n zephalin "$(cycle_cmd zephalin)" -n bare_qt "$(cycle_cmd bare_qt)" \
  -n gpick "$(cycle_cmd gpick)" -n gcolor3 "$(cycle_cmd gcolor3)" >"$work/hyperfine.txt" 2>&1 ||
  cat "$work/hyperfine.txt"
while IFS=, read -r name mean _; do
  [[ $name == command ]] || cycle[$name]=$(awk -v m="$mean" 'BEGIN { printf "%.1f", m * 1000 }')
done <"$work/cycle.csv"

# Peak memory and idle CPU: each program on its own desktop, all at once, the pointer still.
idle_programs=(zephalin bare_qt bare_qt_sampling gpick gcolor3)
echo
echo "== Peak memory (/usr/bin/time -v) and CPU over ${idle} s with the pointer still, all at once"
for name in "${idle_programs[@]}"; do
  start_desktop "idle-$name"
  if [[ $name == bare_qt_sampling ]]; then
    args="--fill $fill --expect 91,263 -- $bare #$fill --sample"
  else
    args=$(probe_args "$name")
  fi
  # The program runs under /usr/bin/time, which reports its peak memory when it ends.
  args=${args/-- /-- \/usr\/bin\/time -v -o $work/$name.time }
  # shellcheck disable=SC2086
  "$probe" --runs 1 --color "$color" --idle "$idle" --server-pid "$server_pid" \
    --log "$work/$name.idle.log" $args >"$work/$name.idle" 2>&1 &
  pids+=("$!")
done
for name in "${idle_programs[@]}"; do
  for _ in $(seq $((idle * 20 + 1200))); do
    grep -q '^RESULT' "$work/$name.idle" 2>/dev/null && [[ -s $work/$name.time ]] && break
    sleep 0.05
  done
  line=$(grep '^RESULT' "$work/$name.idle" || true)
  idle_cpu[$name]=$(field idle_percent <<<"$line")
  server_cpu[$name]=$(field server_idle_percent <<<"$line")
  rss[$name]=$(awk -F: '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' \
    "$work/$name.time" 2>/dev/null || true)
done

# ---------------------------------------------------------------------------------------------
echo
machine
row() { printf '%-17s %9s %8s %9s %8s %9s %9s %9s %9s\n' "$@"; }
row program "window" "min" "shown" "min" "cycle" "peak" "idle CPU" "X server"
row "" ms ms ms ms ms MiB "%" "%"
for name in zephalin bare_qt bare_qt_text bare_qt_sampling gpick gcolor3; do
  row "$name" "${mapped[$name]:--}" "${mapped_min[$name]:--}" "${shown[$name]:--}" \
    "${shown_min[$name]:--}" "${cycle[$name]:--}" "${rss[$name]:--}" "${idle_cpu[$name]:--}" \
    "${server_cpu[$name]:--}"
done
echo "window: from start to its first window viewable; shown: to the first sampled colour in"
echo "the rows (zephalin) or the first fill painted (bare_qt); medians of $runs rounds, then"
echo "minima; cycle: hyperfine's mean of launch, shown, SIGTERM, exit; idle: utime + stime of"
echo "the program (and of its X server) over ${idle} s, as a share of one core."

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0 && b > 0) printf "%.2f", a / b; else printf "-" }'; }
# A ratio and, when it has a target, whether it meets it.
report() {
  local what=$1 r
  r=$(ratio "$2" "$3")
  if [[ -n ${4:-} ]]; then
    printf '  %-52s %5s   target <= %s: %s\n' "$what" "$r" "$4" \
      "$(awk -v r="$r" -v t="$4" 'BEGIN { print r == "-" ? "n/a" : (r <= t ? "met" : "MISSED") }')"
  else
    printf '  %-52s %5s\n' "$what" "$r"
  fi
}
echo
echo "Ratios"
report "zephalin first colour / gpick first window" "${shown[zephalin]}" "${mapped[gpick]}" 0.50
report "zephalin first colour / bare Qt first painted" "${shown[zephalin]}" "${shown[bare_qt]}" 1.50
report "zephalin first colour / bare Qt with text painted" "${shown[zephalin]}" "${shown[bare_qt_text]}"
report "zephalin first colour / gcolor3 first window" "${shown[zephalin]}" "${mapped[gcolor3]}"
report "zephalin first window / bare Qt first window" "${mapped[zephalin]}" "${mapped[bare_qt]}"
report "zephalin peak RSS / gpick peak RSS" "${rss[zephalin]}" "${rss[gpick]}" 0.85
report "zephalin peak RSS / gcolor3 peak RSS" "${rss[zephalin]}" "${rss[gcolor3]}"
report "zephalin peak RSS / bare Qt peak RSS" "${rss[zephalin]}" "${rss[bare_qt]}"
report "zephalin idle CPU / bare Qt sampling at 10 Hz" "${idle_cpu[zephalin]}" "${idle_cpu[bare_qt_sampling]}"
printf '  %-52s %5s   target < 0.3: %s\n' "zephalin idle CPU, % of one core" "${idle_cpu[zephalin]:--}" \
  "$(awk -v c="${idle_cpu[zephalin]:-}" 'BEGIN { print c == "" ? "n/a" : (c < 0.3 ? "met" : "MISSED") }')"
