#!/usr/bin/env bash
# This program beside x11vnc+noVNC and xpra in one run of the shared harness's run-all.sh:
#   bench/quorvel/run-all.sh [TRIALS] [CPU_SECONDS]
# The harness writes beside itself, so it runs from a copy ($BENCH_WORK). With
# QV_BENCH_CPUS=0,1 every server (x11vnc, websockify, xpra, this program) runs on those cores
# only, each through taskset (which keeps its PID for the CPU accounting), and the harness,
# browser and scene on the others. After the harness, the time to first picture over the
# window area alone (ttfp-windows.js) for x11vnc and this program; the harness's own covers
# the background too. Results: $BENCH_WORK/results/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="${BENCH_WORK:-/tmp/quorvel-bench-all}"
trials="${1:-30}"
cpu="${2:-30}"

. "$here/harness-copy.sh"
rest=()
if [ -n "${QV_BENCH_CPUS:-}" ]; then
  wrappers="$work/pinned-bin"
  mkdir -p "$wrappers"
  for server in x11vnc websockify xpra; do
    real="$(command -v "$server")"
    printf '#!/bin/sh\nexec taskset -c %s %s "$@"\n' "$QV_BENCH_CPUS" "$real" > "$wrappers/$server"
    chmod +x "$wrappers/$server"
  done
  export PATH="$wrappers:$PATH"
  others="$(python3 -c "import os; pin={int(c) for c in os.environ['QV_BENCH_CPUS'].split(',')}; print(','.join(str(c) for c in sorted(os.sched_getaffinity(0)) if c not in pin))")"
  rest=(taskset -c "$others")
fi
export QV_BENCH_CPUS="${QV_BENCH_CPUS:-}"
BENCH_PEERS="x11vnc-novnc xpra-html5 $here/quorvel.js" "${rest[@]}" "$work/run-all.sh" "$trials" "$cpu"

cd "$work"
for peer in x11vnc-novnc "$here/quorvel.js"; do
  name="$(basename "$peer" .js)"
  "${rest[@]}" node "$here/ttfp-windows.js" --harness "$work" --peer "$peer" --display "$disp" \
    --trials "$trials" > "logs/ttfp-windows-$name.out" 2> "logs/ttfp-windows-$name.err" ||
    echo "ttfp-windows $name failed, see $work/logs/ttfp-windows-$name.err" >&2
done
cat logs/ttfp-windows-*.out | tee -a results/table.txt
