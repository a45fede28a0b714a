#!/usr/bin/env bash
# Runs a command on a private virtual X desktop: Xvfb on a display it picks itself
# (-displayfd, so a display someone else holds is never touched), openbox as the window
# manager, and, with --windows, a few ordinary windows to look at. The desktop is
# stopped again, by PID, when the command ends.
#   scripts/with-xvfb.sh [--windows] [--size WxH] -- command args...
set -euo pipefail
windows=0
size=1920x1080
while (($#)); do
  case "$1" in
    --windows) windows=1; shift ;;
    --size) size="$2"; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
(($#)) || { echo "usage: $0 [--windows] [--size WxH] -- command..." >&2; exit 2; }

pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${fifo_dir:-}" ] && rm -rf "$fifo_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fifo_dir="$(mktemp -d)"
mkfifo "$fifo_dir/fd"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo_dir/fd" >/dev/null 2>&1 &
pids+=($!)
read -r -t 30 display_number <"$fifo_dir/fd" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display_number"

openbox >/dev/null 2>&1 &
pids+=($!)
# Wait until the window manager has claimed the screen.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

if ((windows)); then
  xterm -geometry 90x30+40+40 -e "top -d 2" >/dev/null 2>&1 &
  pids+=($!)
  xclock -geometry 220x220+900+80 -update 1 >/dev/null 2>&1 &
  pids+=($!)
  xterm -geometry 80x20+500+420 >/dev/null 2>&1 &
  pids+=($!)
  xeyes -geometry 200x120+1300+500 >/dev/null 2>&1 &
  pids+=($!)
  sleep 0.5
fi

"$@"
