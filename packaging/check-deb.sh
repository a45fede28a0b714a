#!/usr/bin/env bash
# Checks the Debian package on a clean Debian system: a fresh debootstrap chroot (made once,
# reused afterwards), the package installed there with apt, the systemd user unit checked
# with systemd-analyze verify, the unit's ExecStart run against an Xvfb inside the chroot,
# and "/" fetched from it. Needs root and a Debian mirror in this machine's apt sources.
#   packaging/check-deb.sh PACKAGE.deb [CHROOT]
set -euo pipefail
deb="$(realpath "$1")"
root="${2:-/tmp/qv-deb-chroot}"
if [ ! -d "$root/usr" ]; then
  # The mirror this machine's apt uses; the project names none of its own.
  mirror="$("$(dirname "$0")/apt-mirror.sh" bookworm)" || exit 1
  debootstrap --variant=minbase bookworm "$root" "$mirror"
fi

mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" || true; done
}
trap cleanup EXIT
for fs in proc sys dev dev/pts; do
  mount --bind "/$fs" "$root/$fs"
  mounted+=("$root/$fs")
done

cp "$deb" "$root/tmp/package.deb"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
chroot "$root" /usr/bin/env DEBIAN_FRONTEND=noninteractive bash -c '
  set -e
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends /tmp/package.deb xvfb curl systemd xauth \
    >/dev/null
'
unit=/usr/lib/systemd/user/quorvel-server.service
echo "== systemd-analyze verify $unit"
# The user manager that verify starts needs a runtime folder of its own.
chroot "$root" bash -c "export XDG_RUNTIME_DIR=\$(mktemp -d); systemd-analyze verify --user $unit"
exec_start="$(sed -n 's/^ExecStart=//p' "$root$unit")"
echo "== ExecStart: $exec_start"

chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  EXEC_START="$exec_start" bash -c '
  set -e
  mkdir -p /root/.config/quorvel-server
  printf "[Data]\nPort=18080\n" >/root/.config/quorvel-server/quorvel-server.ini
  fifo=$(mktemp -u); mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb=$!
  read -r -t 30 number <"$fifo"; rm -f "$fifo"
  export DISPLAY=":$number"
  $EXEC_START 2>/tmp/server.log &
  server=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null http://127.0.0.1:18080/ && break
    sleep 0.1
  done
  code=$(curl -s -o /tmp/page.htm -w "%{http_code}" http://127.0.0.1:18080/)
  kill -TERM $server; wait $server; status=$?
  kill $xvfb; wait $xvfb || true
  echo "== status lines:"; cat /tmp/server.log
  echo "== GET / -> $code, $(wc -c </tmp/page.htm) bytes; exit status after SIGTERM: $status"
  echo "== settings:"; cat /root/.config/quorvel-server/quorvel-server.ini
  [ "$code" = 200 ] && [ "$status" = 0 ]
'
echo "== package checked"
