#!/usr/bin/env bash
# Builds the program and runs it without a window (headless). With DISPLAY set it serves
# that desktop; without one it starts a virtual desktop of its own (Xvfb, openbox, an xterm
# and a clock) and serves that. Prints the URL to open; Ctrl+C stops everything it started.
#   scripts/run.sh [--port N]      (default: the settings file's port, else 8080)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
port=""
while (($#)); do
  case "$1" in
    --port) port="$2"; shift 2 ;;
    *) echo "usage: $0 [--port N]" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh
build="$root/build-run"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF \
  >/dev/null
cmake --build "$build" --target quorvel-server qv_pages -j "$(nproc)"

# The run's own settings file, so the first run needs no root for port 80.
settings="$build/run-settings.ini"
if [ -n "$port" ] || [ ! -e "$settings" ]; then
  printf '[Data]\nPort=%s\n' "${port:-8080}" >"$settings"
fi
port="$(sed -n 's/^[[:space:]]*Port[[:space:]]*=[[:space:]]*//p' "$settings" | head -n 1)"

serve() {
  echo "Open http://localhost:${port}/ in a browser (desktop $DISPLAY); Ctrl+C stops." >&2
  "$build/bin/quorvel-server" --headless --settings "$settings" &
  local pid=$!
  # Ctrl+C reaches the whole foreground group; the program saves and ends on its own.
  trap 'kill -TERM "$pid" 2>/dev/null || true' INT TERM
  local status=0
  wait "$pid" || status=$?
  # A signal interrupted the first wait: wait for the program to finish saving.
  if kill -0 "$pid" 2>/dev/null; then wait "$pid" || status=$?; fi
  return "$status"
}

if [ -n "${DISPLAY:-}" ]; then
  serve
else
  export -f serve
  export build settings port
  scripts/with-xvfb.sh --windows -- bash -c serve
fi
