#!/usr/bin/env bash
# The viewer stream against the long-poll, end to end, in the shared harness: one run of
# bench.js per transport (QV_BENCH_TRANSPORT=poll, then stream) with the same scene, the
# lossless query of the adapter (png=true) or QV_BENCH_QUERY, and the phases in
# QV_BENCH_ONLY (default recolour,typing,cpu):
#   bench/stream-enc/e2e.sh [TRIALS] [CPU_SECONDS]
# QV_BIN names a runtime folder (else the build of harness-copy.sh). Results and the side
# by side table: $BENCH_WORK/results/ (default /tmp/quorvel-bench-stream-enc).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="${BENCH_WORK:-/tmp/quorvel-bench-stream-enc}"
trials="${1:-10}"
cpu="${2:-30}"
only="${QV_BENCH_ONLY:-recolour,typing,cpu}"

. "$root/bench/quorvel/harness-copy.sh"
cd "$work"
for transport in poll stream; do
  QV_BENCH_TRANSPORT=$transport node bench.js --peer "$root/bench/quorvel/quorvel.js" \
    --display "$disp" --trials "$trials" --cpu-seconds "$cpu" --only "$only" \
    --out "results/quorvel-$transport.json" > "logs/run-$transport.out" 2> "logs/run-$transport.err" ||
    { echo "$transport failed, see $work/logs/run-$transport.err" >&2; exit 1; }
done
node compare.js results/quorvel-poll.json results/quorvel-stream.json | tee results/table.txt
