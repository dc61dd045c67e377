#!/usr/bin/env bash
# A slow link of the benchmark's own, for bench/round_trips.sh: two network namespaces joined by a VDE hub and
# a wirefilter that delays every frame (Debian's vde-switch and vde-wirefilter; this kernel has no netem),
# a private PostgreSQL test server in the server's namespace, the round trips counted and timed across it,
# and everything taken down again. Traffic stays on the namespaces' loopbacks and on the link between them.
#
#   bench/slow_link.sh BUILD_DIR [ROUND_TRIP_MS] [RUNS] [ARTICLES]     (as root)
set -euo pipefail
build=$(cd "$1" && pwd)
rtt=${2:-20}
runs=${3:-3}
articles=${4:-10000}
root=$(cd "$(dirname "$0")/.." && pwd)
client=dalvemo-bench-c server=dalvemo-bench-s
work=$(mktemp -d)
cleanup() {
  ip netns exec "$server" env ODBCINI="$work/pg/odbc.ini" "$root/tests/fixtures/postgres_test_server.sh" stop \
    "$work/pg" >/dev/null 2>&1 || true
  for pid in wirefilter sleep; do [[ -f $work/$pid.pid ]] && kill "$(cat "$work/$pid.pid")" 2>/dev/null; done
  [[ -f $work/switch.pid ]] && kill "$(cat "$work/switch.pid")" 2>/dev/null
  ip netns del "$client" 2>/dev/null || true
  ip netns del "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
ip netns add "$client"
ip netns add "$server"
for ns in "$client" "$server"; do ip netns exec "$ns" ip link set lo up; done
# The hub and the client's tap in the client's namespace; the wirefilter, which delays each direction by half
# the round trip, plugged into the hub and into a tap in the server's namespace.
ip netns exec "$client" vde_switch --daemon --hub --tap dvb-c --sock "$work/hub" --pidfile "$work/switch.pid"
ip netns exec "$server" setsid -f sh -c "sh -c 'echo \$\$ >$work/sleep.pid; exec sleep infinity' |
  wirefilter -v $work/hub:tap://dvb-s -d $((rtt / 2)) >/dev/null 2>&1 & echo \$! >$work/wirefilter.pid"
for _ in $(seq 50); do ip netns exec "$server" ip link show dvb-s >/dev/null 2>&1 && break; sleep 0.1; done
ip netns exec "$client" ip addr add 10.77.0.1/24 dev dvb-c
ip netns exec "$client" ip link set dvb-c up
ip netns exec "$server" ip addr add 10.77.0.2/24 dev dvb-s
ip netns exec "$server" ip link set dvb-s up
mkdir -p "$work/pg"
: >"$work/pg/odbc.ini"
ip netns exec "$server" env ODBCINI="$work/pg/odbc.ini" DEMO_ARTICLES="$articles" \
  MAKE_DEMO_DB="$build/demo/make_demo_db" timeout 600 "$root/tests/fixtures/postgres_test_server.sh" start \
  "$work/pg" >/dev/null
LINK_CLIENT_NS=$client LINK_SERVER_NS=$server LINK_SERVER_ADDRESS=10.77.0.2 \
  timeout 1200 "$root/bench/round_trips.sh" "$build" "$work/pg" "$rtt" "$runs"
