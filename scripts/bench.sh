#!/usr/bin/env bash
# Benchmarks Zephalin against its floors, measured in the same run: the micro-benchmarks of
# bench/ (a tick, a name lookup, the zoom capture, the palette list, the profile engine), then
# the whole program on Xvfb with openbox beside a bare Qt 6 window of the same size (Linux), a
# bare Win32 window under Wine (Windows), and two peer colour pickers (gpick, gcolor3). Ends
# with every row of the figures table in BENCHMARKS.md: the figure, its floor, the ratio, the goal.
#
#   scripts/bench.sh [--micro-only | --program-only] [--runs N] [--idle SECONDS]
#
# Builds in $BENCH_BUILD_DIR (default build/bench, Release; the Windows build beside it with
# the suffix -windows). About eight minutes after the first build. $BENCH_CPUS (default 2,3)
# are the cores that the start-up rounds and the micro-benchmarks are pinned to.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build/bench}
windows_build=$build-windows
cpus=${BENCH_CPUS:-2,3}
runs=15
idle=20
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
# Packages: the test set (compilers, Qt, Google Benchmark, Xvfb, openbox, mingw-w64, Wine), and
# the tools and peers of this script. Asks no registry when everything is there already.
"$root/scripts/install-deps.sh" test
packages=(hyperfine time strace gpick gcolor3 dbus-daemon)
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
cmake -S "$root" -B "$windows_build" -G Ninja --toolchain "$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DZEPHALIN_BUILD_QT=OFF -DZEPHALIN_BUILD_TESTS=OFF \
  -DZEPHALIN_BUILD_BENCH=ON >/dev/null
cmake --build "$windows_build" --target Zephalin zephalin_bare_win32_window

machine() {
  echo "Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')," \
    "$(awk '/MemTotal/ {printf "%.1f GiB RAM", $2 / 1048576}' /proc/meminfo);" \
    "$(uname -sr); load $(cut -d' ' -f1-3 /proc/loadavg)"
}
machine

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
work=$(mktemp -d /tmp/zephalin-bench-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for prefix in "$work"/wine-*; do
    [[ -d $prefix ]] && WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Median and minimum of the numbers in a file, one a line; "-" when there are none.
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { if (!NR) print "-"; else printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
minimum() { sort -g "$1" | awk 'NR == 1 { printf "%.3f", $1 } END { if (!NR) print "-" }'; }
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p"; }
# The median of a Google Benchmark's repetitions, in µs.
micro_us() {
  awk -v name="$1" '$1 == name "_median" || $1 == name "/repeats:5/real_time_median" {
    v = $2; u = $3; if (u == "ns") v /= 1000; else if (u == "ms") v *= 1000; printf "%.1f", v; exit }' \
    "$work/micro.txt"
}

# ---------------------------------------------------------------------------------------------
if [[ $micro -eq 1 ]]; then
  echo
  echo "== Micro-benchmarks (Google Benchmark; medians of 5 repetitions; pinned to CPUs $cpus)"
  taskset -c "$cpus" "$build/bench/zephalin_bench" --benchmark_min_time=0.3 \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>&1 |
    grep -v -e '_mean ' -e '_stddev ' -e '_cv ' -e 'built as DEBUG' | tee "$work/micro.txt"
fi

# ---------------------------------------------------------------------------------------------
# The whole program. Every program starts from the same environment: a fresh home, its own
# runtime directory, a session bus as on a desktop.
declare -A mapped mapped_min shown shown_min idle_cpu server_cpu rss cycle calls
if [[ $program -eq 1 ]]; then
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

# Portable copies, as a user unpacks them: the program and its name table, nothing else; one
# with a name table of 3,000,000 names, and three with 10, 1,000 and 10,000 saved palettes.
# Programs that run at once have copies of their own: a second copy in the same directory
# would only bring the first one's window forward and end.
portable() {
  mkdir -p "$work/$1"
  cp "$build/bin/zephalin" "$work/$1/"
  cp "${2:-$root/data/ColorName.ini}" "$work/$1/ColorName.ini"
}
portable zephalin
portable zephalin_moving
awk 'BEGIN { printf "[ColorName]\r\n"; for (i = 0; i < 3000000; ++i) printf "#%06x=name %d\r\n", i * 5, i }' \
  >"$work/names-3m.ini"
portable zephalin_3m "$work/names-3m.ini"
for count in 10 1000 10000; do
  portable "zephalin_p$count"
  for ((i = 0; i < count; ++i)); do
    printf '[ColorPalette]\r\nPalette0=255\r\n' >"$work/zephalin_p$count/ColorPalette_palette $i.ini"
  done
done
# Two copies, for the two that run at once (a second copy in one directory would end).
for copy in windows windows_moving; do
  mkdir -p "$work/$copy"
  cp "$windows_build/bin/Zephalin.exe" "$root/data/ColorName.ini" "$work/$copy/"
done
bare_win32=$windows_build/bin/zephalin_bare_win32_window.exe
# The same floor with the program's manifest beside it: themed common controls, as the program's.
mkdir -p "$work/themed"
cp "$bare_win32" "$work/themed/"
cp "$root/resources/zephalin.manifest" "$work/themed/zephalin_bare_win32_window.exe.manifest"
bare_win32_themed=$work/themed/zephalin_bare_win32_window.exe
probe=$build/bench/zephalin_startup_probe
bare=$build/bench/zephalin_bare_qt_window

# Wine: one prefix per X server (Wine's desktop process stays with the display it started on),
# each copied from one made here, its server kept running between the runs.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$work/wine-template "$root/tests/windows/wine_prefix.sh" "$wine" >/dev/null 2>&1
WINEPREFIX=$work/wine-template "$wineserver" -w
wine_prefix() {
  cp -a "$work/wine-template" "$work/wine-$1"
  export WINEPREFIX=$work/wine-$1
  "$wineserver" -p
}

# The root is filled with this colour and the pointer rests on it, far from every window.
color=3A7BD5
fill=D53A7B
# Rows 0 and 3 of the colour panel (right of their text), and the panel's own background
# between rows, in pixels of the inner area at 96 dpi.
zephalin_checks=(--expect "170,28" --expect "170,88" --differ "100,38")

# One program's options for the probe: what it must show, and its command.
probe_args() {
  case $1 in
    zephalin | zephalin_moving | zephalin_3m | zephalin_p*)
      echo --pointer 1200,1000 "${zephalin_checks[@]}" -- "$work/$1/zephalin" ;;
    bare_qt) echo --fill "$fill" --expect 91,263 -- "$bare" "#$fill" ;;
    bare_qt_text) echo --fill "$fill" --expect 91,263 -- "$bare" "#$fill" --text ;;
    bare_qt_sampling) echo --fill "$fill" --expect 91,263 -- "$bare" "#$fill" --sample ;;
    bare_qt_labels) echo --fill "$fill" --expect 91,263 -- "$bare" "#$fill" --sample --labels ;;
    zephalin_windows)
      echo --pointer 1200,1000 "${zephalin_checks[@]}" -- "$wine" "$work/windows/Zephalin.exe" ;;
    bare_win32) echo --fill "$fill" --expect 91,263 -- "$wine" "$bare_win32" "#$fill" ;;
    bare_win32_text) echo --fill "$fill" --expect 91,263 -- "$wine" "$bare_win32" "#$fill" --text ;;
    bare_win32_sampling) echo --fill "$fill" --expect 91,263 -- "$wine" "$bare_win32" "#$fill" --sample ;;
    bare_win32_controls | bare_win32_controls_moving)
      echo --fill "$fill" --expect 91,263 -- "$wine" "$bare_win32" "#$fill" --controls --sample --text ;;
    bare_win32_controls_themed)
      echo --fill "$fill" --expect 91,263 -- "$wine" "$bare_win32_themed" "#$fill" --controls --sample --text ;;
    zephalin_windows_moving)
      echo --pointer 1200,1000 "${zephalin_checks[@]}" -- "$wine" "$work/windows_moving/Zephalin.exe" ;;
    bare_qt_labels_moving) probe_args bare_qt_labels ;;
    *) echo -- "$1" ;;
  esac
}

startup_programs=(zephalin bare_qt bare_qt_text gpick gcolor3 zephalin_windows bare_win32
  bare_win32_text bare_win32_controls bare_win32_controls_themed zephalin_3m zephalin_p10
  zephalin_p1000 zephalin_p10000)
echo
echo "== Start-up: $runs rounds after one warm-up round, each round one run of every program in"
echo "   turn (so that a slow moment of the machine costs them alike), on one Xvfb + openbox,"
echo "   the probe, the programs and the X server pinned to CPUs $cpus"
start_desktop startup
wine_prefix startup
for round in $(seq 0 "$runs"); do
  for name in "${startup_programs[@]}"; do
    # shellcheck disable=SC2046
    line=$(taskset -c "$cpus" "$probe" --runs 1 --color "$color" --log "$work/$name.log" \
      $(probe_args "$name") | grep '^RESULT' || true)
    [[ $round -eq 0 ]] && continue
    value=$(field mapped_ms <<<"$line")
    [[ -n $value && $value != -1.0 ]] && echo "$value" >>"$work/$name.mapped"
    value=$(field shown_ms <<<"$line")
    [[ -n $value && $value != -1.0 ]] && echo "$value" >>"$work/$name.shown"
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

# Peak memory and CPU: each program on its own desktop, all at once, three runs each; the
# pointer still, or (the _moving ones) stepping across stripes of three colours.
idle_programs=(zephalin bare_qt bare_qt_text bare_qt_sampling gpick gcolor3 zephalin_3m zephalin_moving
  bare_qt_labels_moving zephalin_windows bare_win32_sampling zephalin_windows_moving
  bare_win32_controls bare_win32_controls_moving bare_win32_controls_themed)
echo
echo "== Peak memory (/usr/bin/time -v) and CPU over ${idle} s after start-up, 3 runs each, all"
echo "   at once on desktops of their own"
for name in "${idle_programs[@]}"; do
  start_desktop "idle-$name"
  extra=()
  [[ $name == *_moving ]] && extra=(--move)
  # Under Wine a new colour every tick: two steps of the three stripes each 100 ms.
  [[ $name == *_moving && ($name == *windows* || $name == *win32*) ]] && extra=(--move --step-ms 50)
  if [[ $name == *windows* || $name == *win32* ]]; then
    wine_prefix "idle-$name"
    timed=()
  else
    # The program runs under /usr/bin/time, which reports its peak memory when it ends.
    timed=(/usr/bin/time -a -v -o "$work/$name.time")
  fi
  # shellcheck disable=SC2207
  args=($(probe_args "$name"))
  for ((i = 0; i < ${#args[@]}; ++i)); do [[ ${args[i]} == -- ]] && break; done
  "$probe" --runs 3 --color "$color" --idle "$idle" --settle 11 "${extra[@]}" \
    --server-pid "$server_pid" \
    --log "$work/$name.idle.log" "${args[@]:0:i}" -- "${timed[@]}" "${args[@]:i+1}" \
    >"$work/$name.idle" 2>&1 &
  pids+=("$!")
done
for name in "${idle_programs[@]}"; do
  for _ in $(seq $((idle * 60 + 2400))); do
    grep -q '^RESULT' "$work/$name.idle" 2>/dev/null && break
    sleep 0.05
  done
  line=$(grep '^RESULT' "$work/$name.idle" || true)
  idle_cpu[$name]=$(field idle_percent <<<"$line")
  server_cpu[$name]=$(field server_idle_percent <<<"$line")
  awk -F: '/Maximum resident set size/ { printf "%.1f\n", $2 / 1024 }' "$work/$name.time" \
    >"$work/$name.rss" 2>/dev/null || true
  rss[$name]=$(median "$work/$name.rss")
  # Under Wine the probe's reading of the program's own process, which Wine's loader becomes.
  if [[ $name == *windows* || $name == *win32* ]]; then
    value=$(field peak_rss_mib <<<"$line")
    [[ -n $value && $value != -1.0 ]] && rss[$name]=$value
  fi
done

# System calls of every thread of the program over 5 s, 12 s after start (the caret has come
# to rest by then), divided by the 50 ticks of those 5 s; three rounds, all four at once.
syscall_programs=(zephalin bare_qt_sampling zephalin_windows bare_win32_sampling bare_win32_controls
  zephalin_windows_moving bare_win32_controls_moving)
echo
echo "== System calls per tick with the pointer still, or (_moving) with a new colour every tick"
echo "   (strace -c -f), 3 rounds"
for name in "${syscall_programs[@]}"; do
  start_desktop "calls-$name"
  echo "$DISPLAY" >"$work/$name.calls.display"
  [[ $name == *windows* || $name == *win32* ]] && wine_prefix "calls-$name"
  echo "${WINEPREFIX:-}" >"$work/$name.calls.wineprefix"
done
count_calls() {
  local name=$1 round=$2 pid tids
  # shellcheck disable=SC2207
  local args=($(probe_args "$name"))
  for ((i = 0; i < ${#args[@]}; ++i)); do [[ ${args[i]} == -- ]] && break; done
  DISPLAY=$(cat "$work/$name.calls.display") WINEPREFIX=$(cat "$work/$name.calls.wineprefix") \
    "${args[@]:i+1}" >/dev/null 2>&1 &
  pid=$!
  sleep 12
  tids=()
  for task in /proc/"$pid"/task/*; do tids+=(-p "${task##*/}"); done
  local mover=
  if [[ $name == *_moving ]]; then
    DISPLAY=$(cat "$work/$name.calls.display") "$probe" --move --idle 6 --step-ms 50 \
      --color "$color" >/dev/null 2>&1 &
    mover=$!
    sleep 0.5
  fi
  timeout -s INT 5 strace -c -f "${tids[@]}" -o "$work/$name.strace.$round" >/dev/null 2>&1 || true
  [[ -n $mover ]] && wait "$mover"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk '$NF == "total" { printf "%.1f\n", $4 / 50 }' \
    "$work/$name.strace.$round" >>"$work/$name.calls"
}
for round in 1 2 3; do
  counting=()
  for name in "${syscall_programs[@]}"; do
    count_calls "$name" "$round" &
    counting+=("$!")
  done
  wait "${counting[@]}"
  printf '.'
done
echo
for name in "${syscall_programs[@]}"; do
  touch "$work/$name.calls"
  calls[$name]=$(median "$work/$name.calls")
done

# ---------------------------------------------------------------------------------------------
echo
machine
row() { printf '%-22s %9s %8s %9s %8s %9s %9s %9s %9s %9s\n' "$@"; }
row program "window" "min" "shown" "min" "cycle" "peak" "CPU" "X server" "calls"
row "" ms ms ms ms ms MiB "%" "%" "/tick"
for name in zephalin bare_qt bare_qt_text bare_qt_sampling zephalin_moving bare_qt_labels_moving \
  gpick gcolor3 zephalin_windows bare_win32 bare_win32_text bare_win32_sampling bare_win32_controls \
  bare_win32_controls_themed zephalin_windows_moving bare_win32_controls_moving zephalin_3m \
  zephalin_p10 zephalin_p1000 zephalin_p10000; do
  row "$name" "${mapped[$name]:--}" "${mapped_min[$name]:--}" "${shown[$name]:--}" \
    "${shown_min[$name]:--}" "${cycle[$name]:--}" "${rss[$name]:--}" "${idle_cpu[$name]:--}" \
    "${server_cpu[$name]:--}" "${calls[$name]:--}"
done
echo "window: from start to its first window viewable; shown: to the first sampled colour in"
echo "the rows (zephalin) or the first fill painted (the bare windows); medians of $runs rounds,"
echo "then minima; cycle: hyperfine's mean of launch, shown, SIGTERM, exit; CPU: on-CPU time of"
echo "every thread of the program (and of its X server) over ${idle} s, as a share of one core,"
echo "median of 3 runs; calls: system calls of all its threads per 100 ms tick, median of 3."
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0 && b > 0) printf "%.2f", a / b; else printf "-" }'; }
verdict() {
  [[ -z $2 ]] && return
  awk -v v="$1" -v t="$2" 'BEGIN { print (v == "-" || v == "") ? "n/a" : (v + 0 <= t + 0 ? "met" : "MISSED") }'
}
# The figures table: what, Zephalin's figure, its floor's, the ratio, the goal on the ratio.
figure() {
  local what=$1 ours=$2 floor=$3 goal=$4 r
  r=$(ratio "$ours" "$floor")
  [[ $goal == - ]] && goal="" || goal="<= $goal"
  printf '  %-46s %10s %10s %6s   %-8s %s\n' "$what" "${ours:--}" "${floor:--}" "$r" "$goal" \
    "$(verdict "$r" "${goal#<= }")"
}
# A figure with an absolute goal instead of a floor.
absolute() {
  printf '  %-46s %10s %10s %6s   %-8s %s\n' "$1" "${2:--}" "" "" "<= $3" "$(verdict "${2:-}" "$3")"
}
echo
echo "Figures against their floors (same run)                 Zephalin      floor  ratio   goal"
if [[ $program -eq 1 ]]; then
  figure "Linux, first colour shown (ms)" "${shown[zephalin]}" "${shown[bare_qt]}" 1.05
  figure "  minima of the rounds" "${shown_min[zephalin]}" "${shown_min[bare_qt]}" 1.05
  figure "Linux, peak RSS (MiB)" "${rss[zephalin]}" "${rss[bare_qt]}" 1.08
  figure "Linux, CPU, pointer still (%)" "${idle_cpu[zephalin]}" "${idle_cpu[bare_qt_sampling]}" 1.15
  figure "Linux, CPU, pointer moving (%, floor +4 labels)" "${idle_cpu[zephalin_moving]}" \
    "${idle_cpu[bare_qt_labels_moving]}" 1.05
  figure "Linux, system calls per still tick" "${calls[zephalin]}" "${calls[bare_qt_sampling]}" 1.00
  figure "Windows (Wine), first colour (ms)" "${shown[zephalin_windows]}" "${shown[bare_win32]}" 1.3
  figure "  minima of the rounds" "${shown_min[zephalin_windows]}" "${shown_min[bare_win32]}" 1.3
  figure "  against the bare Win32 window with text" "${shown[zephalin_windows]}" \
    "${shown[bare_win32_text]}" -
  figure "Windows (Wine), CPU, pointer still (%)" "${idle_cpu[zephalin_windows]}" \
    "${idle_cpu[bare_win32_sampling]}" 1.2
  figure "Windows (Wine), system calls per still tick" "${calls[zephalin_windows]}" \
    "${calls[bare_win32_sampling]}" "$(ratio 70 "${calls[bare_win32_sampling]}")"
  echo "  Windows against the 60-control floor (native STATIC and BUTTON children, four rows of text):"
  figure "  first colour (ms)" "${shown[zephalin_windows]}" "${shown[bare_win32_controls]}" 1.15
  figure "  first colour, floor themed as the program (ms)" "${shown[zephalin_windows]}" \
    "${shown[bare_win32_controls_themed]}" 1.15
  figure "  CPU, pointer still (%)" "${idle_cpu[zephalin_windows]}" \
    "${idle_cpu[bare_win32_controls]}" 1.1
  figure "  CPU, a new colour every tick (%)" "${idle_cpu[zephalin_windows_moving]}" \
    "${idle_cpu[bare_win32_controls_moving]}" 1.25
  figure "  system calls per still tick" "${calls[zephalin_windows]}" \
    "${calls[bare_win32_controls]}" -
  figure "  system calls per moving tick" "${calls[zephalin_windows_moving]}" \
    "${calls[bare_win32_controls_moving]}" 1.2
  figure "  peak RSS (MiB)" "${rss[zephalin_windows]}" "${rss[bare_win32_controls]}" 1.2
  figure "  peak RSS, floor themed as the program (MiB)" "${rss[zephalin_windows]}" \
    "${rss[bare_win32_controls_themed]}" 1.2
fi
if [[ $micro -eq 1 ]]; then
  figure "zoom capture, 1280x1024 (us)" "$(micro_us BM_X11_Capture_Zoom)" \
    "$(micro_us BM_X11_Capture_Floor)" 1.5
fi
if [[ $program -eq 1 ]]; then
  absolute "3,000,000 names: first colour (ms)" "${shown[zephalin_3m]}" 400
  absolute "3,000,000 names: peak RSS (MiB)" "${rss[zephalin_3m]}" 110
  figure "  against 150 names: first colour (ms)" "${shown[zephalin_3m]}" "${shown[zephalin]}" -
  figure "  against 150 names: peak RSS (MiB)" "${rss[zephalin_3m]}" "${rss[zephalin]}" -
  for count in 1000 10000; do
    figure "$count palettes: first colour, against 10 (ms)" "${shown[zephalin_p$count]}" \
      "${shown[zephalin_p10]}" -
  done
fi
if [[ $micro -eq 1 ]]; then
  for what in List Save Delete; do
    for count in 1000 10000; do
      figure "$count palettes: $what, against 10 (us)" "$(micro_us "BM_Palette_$what/$count")" \
        "$(micro_us "BM_Palette_$what/10")" -
    done
  done
fi
echo "(goal -: none, the ratio shows the growth; the Windows calls' goal is 70 a tick, as a ratio.)"
