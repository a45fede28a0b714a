#!/usr/bin/env bash
# The constrained link between a browser and a server, both in network namespaces made here:
#   link.sh up STATEDIR [RATE] [ONE_WAY_DELAY_MS]    (defaults 20mbit and 20, a 40 ms round trip)
#   link.sh down STATEDIR
#
#   $NS-cli: c0 10.231.19.2 ──veth── c1 ┐ $NS-mid            ┌ s1 ──veth── s0 10.231.19.1 :$NS-srv
#                                        br1 ─ tapA ═ vde_switch (hub) ═ wirefilter ═ tapB ─ br2
#
# This kernel has no netem, so the delay line is user space: a vde_switch hub on tapA and
# wirefilter between that hub and tapB delay each direction by ONE_WAY_DELAY_MS. The token
# bucket (tc tbf) sits on the egress of c0 and s0, with the offloads off so that it shapes
# real packets. Writes STATEDIR/link.env (the names and addresses); every process started
# here is stopped by its own PID or process group.
set -euo pipefail
NS="${QV_LINK_NS:-qvsb}"
CLI="$NS-cli" MID="$NS-mid" SRV="$NS-srv"
CLI_ADDR=10.231.19.2 SRV_ADDR=10.231.19.1

up() {
  local dir="$1" rate="${2:-20mbit}" delay="${3:-20}"
  mkdir -p "$dir"
  for ns in "$CLI" "$MID" "$SRV"; do
    if ip netns list | grep -qw "$ns"; then
      echo "network namespace $ns exists; run: $0 down $dir" >&2
      exit 1
    fi
    ip netns add "$ns"
    ip -n "$ns" link set lo up
  done
  ip link add c0 netns "$CLI" type veth peer name c1 netns "$MID"
  ip link add s0 netns "$SRV" type veth peer name s1 netns "$MID"
  ip -n "$CLI" addr add "$CLI_ADDR/24" dev c0
  ip -n "$SRV" addr add "$SRV_ADDR/24" dev s0
  for br in br1 br2; do ip -n "$MID" link add "$br" type bridge; done
  for tap in tapA tapB; do ip -n "$MID" tuntap add dev "$tap" mode tap; done
  ip -n "$MID" link set c1 master br1
  ip -n "$MID" link set tapA master br1
  ip -n "$MID" link set s1 master br2
  ip -n "$MID" link set tapB master br2
  for dev in c1 s1 tapA tapB br1 br2; do ip -n "$MID" link set "$dev" up; done
  ip -n "$CLI" link set c0 up
  ip -n "$SRV" link set s0 up
  ip netns exec "$CLI" ethtool -K c0 tso off gso off gro off >/dev/null 2>&1 || true
  ip netns exec "$SRV" ethtool -K s0 tso off gso off gro off >/dev/null 2>&1 || true
  ip netns exec "$MID" ethtool -K c1 tso off gso off gro off >/dev/null 2>&1 || true
  ip netns exec "$MID" ethtool -K s1 tso off gso off gro off >/dev/null 2>&1 || true
  # burst: a few ms of the rate; latency: the most a packet waits in the bucket's queue
  tc -n "$CLI" qdisc add dev c0 root tbf rate "$rate" burst 32kb latency 50ms
  tc -n "$SRV" qdisc add dev s0 root tbf rate "$rate" burst 32kb latency 50ms
  mkdir -p "$dir/vde"
  ip netns exec "$MID" vde_switch --daemon --hub --tap tapA --sock "$dir/vde" \
    --pidfile "$dir/vde_switch.pid" </dev/null >"$dir/vde_switch.log" 2>&1
  for _ in $(seq 50); do [ -S "$dir/vde/ctl" ] && break; sleep 0.1; done
  # wirefilter reads commands on stdin: "sleep infinity" keeps it open. setsid makes the
  # shell the leader of a process group of its own, which "down" ends as a whole.
  ip netns exec "$MID" setsid -f sh -c "echo \$\$ > '$dir/wirefilter.pgid'; \
    sleep infinity | wirefilter -v '$dir/vde:tap://tapB' -d $delay" </dev/null >"$dir/wirefilter.log" 2>&1
  for _ in $(seq 50); do [ -s "$dir/wirefilter.pgid" ] && break; sleep 0.1; done
  # static neighbours: no ARP round trips through the delay line mid-run
  local cmac smac
  cmac="$(ip -n "$CLI" -o link show c0 | grep -o 'link/ether [0-9a-f:]*' | cut -d' ' -f2)"
  smac="$(ip -n "$SRV" -o link show s0 | grep -o 'link/ether [0-9a-f:]*' | cut -d' ' -f2)"
  ip -n "$CLI" neigh replace "$SRV_ADDR" lladdr "$smac" dev c0 nud permanent
  ip -n "$SRV" neigh replace "$CLI_ADDR" lladdr "$cmac" dev s0 nud permanent
  cat >"$dir/link.env" <<ENV
QV_LINK_CLIENT_NS=$CLI
QV_LINK_SERVER_NS=$SRV
QV_LINK_CLIENT_ADDR=$CLI_ADDR
QV_LINK_SERVER_ADDR=$SRV_ADDR
QV_LINK_RATE=$rate
QV_LINK_ONE_WAY_DELAY_MS=$delay
ENV
  for _ in $(seq 50); do
    ip netns exec "$CLI" ping -n -c 1 -W 1 "$SRV_ADDR" >/dev/null 2>&1 && break
    sleep 0.1
  done
  ip netns exec "$CLI" ping -n -c 5 -i 0.2 "$SRV_ADDR" | tail -1
}

down() {
  local dir="$1"
  if [ -s "$dir/wirefilter.pgid" ]; then
    kill -TERM -- "-$(cat "$dir/wirefilter.pgid")" 2>/dev/null || true
    rm -f "$dir/wirefilter.pgid"
  fi
  if [ -s "$dir/vde_switch.pid" ]; then
    kill -TERM "$(cat "$dir/vde_switch.pid")" 2>/dev/null || true
    rm -f "$dir/vde_switch.pid"
  fi
  for ns in "$CLI" "$MID" "$SRV"; do
    ip netns list | grep -qw "$ns" && ip netns del "$ns"
  done
  rm -rf "$dir/vde" "$dir/link.env"
}

case "${1:-}" in
  up) up "${2:?state folder}" "${3:-}" "${4:-}" ;;
  down) down "${2:?state folder}" ;;
  *) echo "usage: $0 up STATEDIR [RATE] [ONE_WAY_DELAY_MS] | down STATEDIR" >&2; exit 2 ;;
esac
