#!/usr/bin/env bash
# Measures this program against x11vnc+noVNC with the shared whole-program harness, on the
# same scene and workload, one peer after the other in the same run:
#   bench/quorvel/run.sh [TRIALS] [CPU_SECONDS]
# Builds the program (Release, build-bench/), works on a copy of the harness (it writes
# results and logs beside itself), then runs for each peer the harness's bench.js and the
# time to first picture over the window area (ttfp-windows.js). The harness's own time to
# first picture waits for the root window, which this program never sends, so it is run for
# this program with a few trials only, to show that. Results: $BENCH_WORK/results/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
harness="${QV_BENCH_HARNESS:-$root/../shared/bench}"
work="${BENCH_WORK:-/tmp/quorvel-bench}"
trials="${1:-30}"
cpu="${2:-30}"

build="${QV_BENCH_BUILD:-$root/build-bench}"
if [ -z "${QV_BIN:-}" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" --target quorvel-server qv_pages -j "$(nproc)"
  export QV_BIN="$build/bin"
fi

mkdir -p "$work"
cp -r "$harness/." "$work/"
chmod -R u+w "$work"
cd "$work"
[ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund --loglevel=error
[ xhelper -nt xhelper.c ] || gcc -O2 -Wall -o xhelper xhelper.c -lX11
mkdir -p results logs
# The harness's scene needs a display number; take one that nobody holds.
disp="${BENCH_DISPLAY:-}"
if [ -z "$disp" ]; then
  for n in $(seq 200 399); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { disp=$n; break; }
  done
fi
ours="$here/quorvel.js"
run() {
  local name="$1"; shift
  echo "== $name" >&2
  node "$@" > "logs/run-$name.out" 2> "logs/run-$name.err" || echo "$name failed, see $work/logs/run-$name.err" >&2
}
run x11vnc-novnc bench.js --peer x11vnc-novnc --display "$disp" --trials "$trials" --ttfp-trials "$trials" \
  --cpu-seconds "$cpu" --out results/x11vnc-novnc.json
run quorvel bench.js --peer "$ours" --display "$disp" --trials "$trials" --ttfp-trials 3 \
  --cpu-seconds "$cpu" --out results/quorvel.json
run ttfp-windows-x11vnc-novnc "$here/ttfp-windows.js" --harness "$work" --peer x11vnc-novnc \
  --display "$disp" --trials "$trials"
run ttfp-windows-quorvel "$here/ttfp-windows.js" --harness "$work" --peer "$ours" \
  --display "$disp" --trials "$trials"
node compare.js results/x11vnc-novnc.json results/quorvel.json | tee results/table.txt
cat logs/run-ttfp-windows-*.out | tee -a results/table.txt
