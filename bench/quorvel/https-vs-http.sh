#!/usr/bin/env bash
# Recolour latency over HTTPS beside HTTP in one run of the shared harness, then a TLS
# handshake plus first answer with curl:
#   bench/quorvel/https-vs-http.sh [TRIALS] [CURL_RUNS]     (defaults 100 and 100)
# The harness runs from a copy ($BENCH_WORK, default /tmp/quorvel-bench-https), as
# run-all.sh does; QV_BENCH_CPUS pins the program as there. Results: $BENCH_WORK/results/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="${BENCH_WORK:-/tmp/quorvel-bench-https}"
trials="${1:-100}"
runs="${2:-100}"

. "$here/harness-copy.sh"
cd "$work"
for peer in "$here/quorvel.js" "$here/quorvel-https.js"; do
  name="$(basename "$peer" .js)"
  node bench.js --peer "$peer" --display "$disp" --trials "$trials" --only recolour \
    --out "results/$name.json" > "logs/run-$name.out" 2> "logs/run-$name.err" ||
    { echo "$name failed, see $work/logs/run-$name.err" >&2; exit 1; }
done
node compare.js results/quorvel.json results/quorvel-https.json | tee results/table.txt

# TLS handshake and first answer: a new curl process per run, without session resumption.
folder="$(mktemp -d)"
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
printf '[Data]\nPort=%s\nHttps=1\n' "$port" > "$folder/quorvel-server.ini"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3> "$folder/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$folder/display" ] && break; sleep 0.1; done
xvfb_display=":$(head -n 1 "$folder/display")"
DISPLAY="$xvfb_display" "$QV_BIN/quorvel-server" --headless --settings "$folder/quorvel-server.ini" \
  2> "logs/handshake-server.err" &
server=$!
for _ in $(seq 100); do
  grep -q "Listening on port" "logs/handshake-server.err" 2>/dev/null && break
  sleep 0.1
done
command="curl -s -o /dev/null --no-sessionid --cacert $folder/quorvel-server.crt -w %{time_starttransfer} https://127.0.0.1:$port/"
for _ in $(seq "$runs"); do $command; echo; done > results/handshake.txt
kill -TERM "$server"; wait "$server" || true
kill -TERM "$xvfb"; wait "$xvfb" || true
rm -rf "$folder"
python3 - "$runs" "$command" <<'PY' | tee -a results/table.txt
import statistics, sys
times = [float(l) * 1000 for l in open("results/handshake.txt") if l.strip()]
print("TLS handshake + first answer (%s runs of: %s): median %.2f ms, p90 %.2f ms"
      % (sys.argv[1], sys.argv[2], statistics.median(times),
         sorted(times)[int(len(times) * 0.9) - 1]))
PY
