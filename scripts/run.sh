#!/usr/bin/env bash
# Builds the program and runs it without a window (headless). With DISPLAY set it serves
# that desktop; without one it starts a virtual desktop of its own (Xvfb, openbox, an xterm
# and a clock) and serves that. Prints the URL to open; Ctrl+C stops everything it started.
#   scripts/run.sh [--port N] [--https]   (port: the settings file's, else 8080; --https, or
#                                          Https=1 in that file: HTTPS with a made certificate)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
port=""
https_flag=""
while (($#)); do
  case "$1" in
    --port) port="$2"; shift 2 ;;
    --https) https_flag=--https; shift ;;
    *) echo "usage: $0 [--port N] [--https]" >&2; exit 2 ;;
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
scheme=http
if [ -n "$https_flag" ] || grep -Eq '^[[:space:]]*Https[[:space:]]*=[[:space:]]*(0x)?0*[1-9a-fA-F]' "$settings"; then
  scheme=https
fi

serve() {
  if [ "$scheme" = https ]; then
    echo "Open https://localhost:${port}/ in a browser (desktop $DISPLAY) and check that the" \
      "certificate's SHA-256 fingerprint is the one printed below; Ctrl+C stops." >&2
  else
    echo "Open http://localhost:${port}/ in a browser (desktop $DISPLAY); Ctrl+C stops." >&2
  fi
  "$build/bin/quorvel-server" --headless --settings "$settings" $https_flag &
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
  export build settings port scheme https_flag
  scripts/with-xvfb.sh --windows -- bash -c serve
fi
