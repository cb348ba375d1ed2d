#!/usr/bin/env bash
# Benchmarks Zephalin with many saved palettes: start-up of the whole program (first colour
# shown, seen from outside by bench/startup_probe on Xvfb + openbox) and the window's Load and
# one Save in-process (bench/palette_list_bench, Qt offscreen), each with 10, 1,000 and 10,000
# palettes. Builds Release in $BENCH_BUILD_DIR (default build/bench).
#
#   scripts/bench-palette-list.sh [--runs N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=11
[[ ${1:-} == --runs ]] && runs=$2
build=${BENCH_BUILD_DIR:-$root/build/bench}

"$root/scripts/install-deps.sh" test
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEPHALIN_BUILD_BENCH=ON \
  -DZEPHALIN_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --target zephalin zephalin_list_bench zephalin_startup_probe >/dev/null

echo "== In-process: the window built and Load run; one Save (medians of 5 repetitions)"
"$build/bench/zephalin_list_bench" --benchmark_min_time=0.3 2>/dev/null |
  grep -e '_median ' -e '^Benchmark' -e '^---'

work=$(mktemp -d /tmp/zephalin-list-bench-XXXXXX)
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

Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
pids+=("$!")
for _ in $(seq 200); do [[ -s $work/display ]] && break; sleep 0.05; done
DISPLAY=:$(head -1 "$work/display")
export DISPLAY
openbox >"$work/openbox.log" 2>&1 &
pids+=("$!")
for _ in $(seq 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

echo
echo "== Whole program: launch until the first colour is shown (median of $runs runs)"
for count in 10 1000 10000; do
  dir=$work/palettes-$count
  mkdir -p "$dir"
  cp "$build/bin/zephalin" "$root/data/ColorName.ini" "$dir/"
  for i in $(seq "$count"); do
    printf '[ColorPalette]\r\nPalette0=255\r\n' >"$dir/ColorPalette_palette $(((i * 7919) % 100003)).ini"
  done
  "$build/bench/zephalin_startup_probe" --runs "$runs" --warmup 1 --color 3A7BD5 \
    --pointer 1200,1000 --expect 170,28 --expect 170,88 --differ 100,38 -- "$dir/zephalin" |
    grep '^RESULT' | sed "s/^RESULT/palettes=$count/"
done
