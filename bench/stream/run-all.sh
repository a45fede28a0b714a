#!/usr/bin/env bash
# The viewer stream's figures beside the peers', in one run:
#   bench/stream/run-all.sh [TRIALS] [SECONDS]        (defaults 20 and 30)
# For each of this program over the stream and over the long-poll, x11vnc+noVNC and xpra's
# HTML5 client, one after another on one display: the shared harness (recolour and typed
# line: latency and bytes), our workloads on loopback (30 small windows, a photo-like
# picture healed, busy xterm, scrolling xterm), then over the constrained link of link/link.sh (typed line, scrolling
# xterm). Prints one side-by-side table; writes every raw sample as JSON in
# $BENCH_WORK/results/ (default /tmp/quorvel-bench-stream): harness-NAME.json,
# workloads-NAME.json, link-NAME.json, table.txt. BENCH_STREAM_PEERS picks the peers
# (default "quorvel-stream quorvel-poll x11vnc-novnc xpra-html5"), BENCH_HEAL_PEERS those
# that also heal a photo-like picture with the page's own options, JPEG allowed (default
# "quorvel-stream-jpeg quorvel-poll-jpeg"); QV_BIN as in
# ../quorvel/harness-copy.sh; QV_LINK_NS the link's namespace prefix (default qvsb).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="${BENCH_WORK:-/tmp/quorvel-bench-stream}"
trials="${1:-20}"
seconds="${2:-30}"
peers="${BENCH_STREAM_PEERS:-quorvel-stream quorvel-poll x11vnc-novnc xpra-html5}"
heal_peers="${BENCH_HEAL_PEERS-quorvel-stream-jpeg quorvel-poll-jpeg}"
case "$trials$seconds" in *[!0-9]*) echo "usage: $0 [TRIALS] [SECONDS] (whole numbers)" >&2; exit 2 ;; esac
[ "$trials" -gt 0 ] && [ "$seconds" -gt 0 ] || { echo "TRIALS and SECONDS must be > 0" >&2; exit 2; }

need=""
for p in $(grep -hv '^#' "$root/scripts/packages/bench.txt" "$root/scripts/packages/bench-link.txt") \
    xvfb openbox xterm x11-utils x11-xserver-utils xfonts-base chromium; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need="$need $p"
done
[ -z "$need" ] || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $need; }

. "$here/../quorvel/harness-copy.sh"
cd "$work"
gcc -O2 -Wall -o lineprobe "$here/scene/lineprobe.c" -lX11
gcc -O2 -Wall -o photowin "$here/scene/photowin.c" -lX11

# NAME -> the transport for our adapter (- for the page's default), its page options (png:
# the adapter's default png=true, lossless as the VNC encodings are; page: the page's own
# defaults, JPEG allowed) and the adapter (a harness peer or ours)
adapter() {
  local ours="$root/bench/quorvel/quorvel.js"
  case "$1" in
    quorvel-stream) echo "stream png $ours" ;;
    quorvel-poll) echo "poll png $ours" ;;
    quorvel-stream-jpeg) echo "stream page $ours" ;;
    quorvel-poll-jpeg) echo "poll page $ours" ;;
    quorvel) echo "- png $ours" ;;
    *) echo "- png $1" ;;
  esac
}
# Other benchmarks on this machine take displays too, also between two of our runs: each run
# takes one that is free at its start (BENCH_DISPLAY: always that one).
free_display() {
  [ -n "${BENCH_DISPLAY:-}" ] && { echo "$BENCH_DISPLAY"; return; }
  for n in $(seq $((250 + RANDOM % 100)) 399) $(seq 200 399); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { echo "$n"; return; }
  done
  echo "no free display" >&2
  exit 1
}
run() {  # NAME LOGNAME COMMAND...
  local name="$1" logname="$2" transport options peer disp
  shift 2
  disp="$(free_display)"
  read -r transport options peer <<<"$(adapter "$name")"
  [ "$transport" = - ] && transport=""
  local env=(QV_BENCH_TRANSPORT="$transport")
  [ "$options" = page ] && env+=(QV_BENCH_QUERY=)
  env "${env[@]}" "$@" --peer "$peer" --display "$disp" \
    >"logs/$logname-$name.out" 2>"logs/$logname-$name.err" ||
    echo "$logname $name failed, see $work/logs/$logname-$name.err" >&2
}

for name in $peers; do
  echo "$(date +%T) $name: shared harness" >&2
  run "$name" harness node bench.js --only recolour,typing --trials "$trials" \
    --out "results/harness-$name.json"
  echo "$(date +%T) $name: workloads" >&2
  run "$name" workloads node "$here/workloads.js" --harness "$work" --only windows,heal,busy,scroll \
    --trials "$trials" --seconds "$seconds" --out "results/workloads-$name.json"
done

# the healing of a photo-like picture with the page's own options, where it may take JPEG
for name in $heal_peers; do
  echo "$(date +%T) $name: heal" >&2
  run "$name" workloads node "$here/workloads.js" --harness "$work" --only heal \
    --trials "$trials" --out "results/workloads-$name.json"
done

link_state="$work/link"
"$here/link/link.sh" down "$link_state"
"$here/link/link.sh" up "$link_state" >"logs/link-up.out"
trap '"$here/link/link.sh" down "$link_state"' EXIT
set -a
. "$link_state/link.env"
set +a
for name in $peers; do
  echo "$(date +%T) $name: constrained link" >&2
  run "$name" link ip netns exec "$QV_LINK_SERVER_NS" node "$here/workloads.js" --harness "$work" \
    --only typing,scroll --trials "$trials" --seconds "$seconds" --out "results/link-$name.json"
done

{
  echo "bench/stream/run-all.sh $trials $seconds  ($(date -u +%FT%TZ), $(git -C "$root" describe --always --dirty))"
  echo "link: $(cat logs/link-up.out)  (rate $QV_LINK_RATE, one-way delay ${QV_LINK_ONE_WAY_DELAY_MS} ms)"
  node "$here/table.js" results $peers $heal_peers
} | tee results/table.txt
