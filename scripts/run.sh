#!/usr/bin/env bash
# Builds the program and runs it without a window (headless). With DISPLAY set it serves
# that desktop; without one it starts a virtual desktop of its own (Xvfb, openbox, an xterm
# and a clock) and serves that. Once the program listens, prints the URL to open; when the
# start fails, the program's message and its exit status. Ctrl+C stops everything it started.
#   scripts/run.sh [--port N] [--https] [--build DIR]
#     --port N     the port to listen on (default: the run's settings file's port, else 8080;
#                  0 lets the system pick a free one)
#     --https      serve HTTPS (as Https=1 in the settings file does), with a made
#                  certificate whose SHA-256 fingerprint the program prints
#     --build DIR  run the program already built in DIR instead of building build-run
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
usage() {
  echo "usage: $0 [--port N] [--https] [--build DIR]" >&2
  exit 2
}
port=""
build=""
https_flag=""
while (($#)); do
  case "$1" in
    --port) (($# >= 2)) && [ -n "$2" ] || usage; port="$2"; shift 2 ;;
    --https) https_flag=--https; shift ;;
    --build) (($# >= 2)) && [ -n "$2" ] || usage; build="$(realpath "$2")"; shift 2 ;;
    *) usage ;;
  esac
done

if [ -z "$build" ]; then
  scripts/install-deps.sh
  build="$root/build-run"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF \
    >/dev/null
  cmake --build "$build" --target quorvel-server qv_pages -j "$(nproc)"
fi
[ -x "$build/bin/quorvel-server" ] || { echo "$0: no program in $build/bin" >&2; exit 1; }

# The run's own settings file, so the first run needs no root for port 80.
settings="$build/run-settings.ini"
if [ -n "$port" ] || [ ! -e "$settings" ]; then
  printf '[Data]\nPort=%s\n' "${port:-8080}" >"$settings"
fi
scheme=http
if [ -n "$https_flag" ] || grep -Eq '^[[:space:]]*Https[[:space:]]*=[[:space:]]*(0x)?0*[1-9a-fA-F]' "$settings"; then
  scheme=https
fi

# Passes the program's status lines on and, once it listens, says where to point a browser
# (the port it names, which is the one bound also for port 0).
announce() {
  trap '' INT  # Ctrl+C is for the program; its last lines still pass through here
  local line
  while IFS= read -r line; do
    printf '%s\n' "$line" >&2
    if [[ "$line" =~ ^Listening\ on\ port\ ([0-9]+)$ ]]; then
      if [ "$scheme" = https ]; then
        echo "Open https://localhost:${BASH_REMATCH[1]}/ in a browser (desktop $DISPLAY) and check" \
          "that the certificate's SHA-256 fingerprint is the one the program printed; Ctrl+C stops." >&2
      else
        echo "Open http://localhost:${BASH_REMATCH[1]}/ in a browser (desktop $DISPLAY); Ctrl+C stops." >&2
      fi
    fi
  done
}

serve() {
  "$build/bin/quorvel-server" --headless --settings "$settings" $https_flag 2> >(announce) &
  local pid=$! stopping=0
  # Ctrl+C reaches the whole foreground group, but a background program of a script ignores
  # it: it is passed on as SIGTERM, and the program saves and ends on its own.
  trap 'stopping=1; kill -TERM "$pid" 2>/dev/null || true' INT TERM
  local status=0
  wait "$pid" || status=$?
  # The signal interrupted that wait: the program's own status comes with the next one.
  if ((stopping)); then
    status=0
    wait "$pid" || status=$?
  fi
  # The last status lines are through before the exit status is known.
  wait
  if ((status != 0)); then echo "$0: quorvel-server ended with status $status" >&2; fi
  return "$status"
}

if [ -n "${DISPLAY:-}" ]; then
  serve
else
  export -f serve announce
  export build settings scheme https_flag
  scripts/with-xvfb.sh --windows -- bash -c serve
fi
