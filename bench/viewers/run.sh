#!/usr/bin/env bash
# Per-viewer delivery under the shared harness's recolour workload and busy xterm, with 1,
# 2, 8 and 32 viewers: the harness's Chromium page plus N-1 HTTP viewers with tokens of their
# own (pollers.py). Per count: the page's recolour latency (canvas, rAF), the server's CPU
# over the busy xterm phase, and for every poller the colours it was sent at the square
# (every recolour trial a new colour: it must have been sent all of them).
#   bench/viewers/run.sh [TRIALS] [CPU_SECONDS] [COUNTS...]
# QV_BIN: the runtime folder (default build-bench/bin, built here); QV_BENCH_CPUS as for
# bench/quorvel/run-all.sh. Results: $BENCH_WORK/results/viewers-N.json and viewers.txt.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="${BENCH_WORK:-/tmp/quorvel-bench-viewers}"
trials="${1:-20}"
cpu="${2:-10}"
shift $(( $# > 2 ? 2 : $# ))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 2 8 32)

. "$root/bench/quorvel/harness-copy.sh"
cd "$work"
for n in "${counts[@]}"; do
  QV_BENCH_POLLERS=$((n - 1)) node bench.js --peer "$root/bench/quorvel/quorvel.js" \
    --display "$disp" --only recolour,cpu --trials "$trials" --cpu-seconds "$cpu" \
    --out "results/viewers-$n.json" 2> "results/viewers-$n.log" > /dev/null
  pollers="logs/quorvel/pollers.json"
  if [ "$n" -gt 1 ]; then mv "$pollers" "results/pollers-$n.json"; fi
  python3 "$here/summary.py" "$n" "$trials" | tee -a results/viewers.txt
done
